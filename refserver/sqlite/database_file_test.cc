/*
 * Checks which paths prepare_database() takes: it must refuse anything that exists but is not a
 * regular file, leaving no journal beside it, and must read a name that looks like a URI as a
 * plain file name.
 */
#include "refserver/sqlite/database_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testsupport/temp_dir.h"

namespace refserver {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

TEST(PrepareDatabaseTest, RefusesAPathThatIsNotARegularFile) {
  test_support::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const bool stale_null_journal = exists("/dev/null-journal");
  for (const std::string& path : {std::string("/dev/null"), dir.path(), fifo}) {
    const common::Status prepared = prepare_database(path);
    EXPECT_FALSE(prepared.ok()) << path;
    // Comparing the whole message shows that the file type check refused the path, not a later
    // failure to open it.
    EXPECT_EQ(prepared.message(),
              "cannot use database " + path + ": it exists and is not a regular file");
    EXPECT_FALSE(exists(path + "-journal")) << path;
  }
  if (!stale_null_journal) {
    EXPECT_FALSE(exists("/dev/null-journal"));
  }
}

TEST(PrepareDatabaseTest, FileNamesAreNotUris) {
  test_support::TempDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  // The name must stay relative to begin with "file:", so the test moves into the temporary
  // directory. The working directory belongs to the whole process; the checks in between are
  // EXPECTs, so a failed one still reaches the move back.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // As a URI this would be a database in memory, which does not take WAL mode.
  const std::string name = "file:uri.db?mode=memory";
  const common::Status prepared = prepare_database(name);
  EXPECT_TRUE(prepared.ok()) << prepared.message();
  EXPECT_TRUE(exists(dir.file(name))) << "the name is a plain file name";
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
}  // namespace refserver

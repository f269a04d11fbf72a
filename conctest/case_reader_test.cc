/*
 * Checks reading and parsing a case file against real files in a temporary directory. Each test
 * passes a path to read_case_file and compares the returned message, empty on success, with the
 * exact expected report. The cases cover parsed content, a parse error's position, unreadable
 * paths, both sides of the size limit, and files that are not regular.
 */
#include "conctest/case_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "common/error_text.h"
#include "testsupport/temp_dir.h"

namespace {

class ReadCaseFileTest : public testing::Test {
 protected:
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  // Declared first because dir_ and path_ are initialized from it in declaration order.
  test_support::TempDir scratch_;
  const std::string dir_ = scratch_.path();
  const std::string path_ = dir_ + "/case";
};

TEST_F(ReadCaseFileTest, ReadsAndParsesTheFile) {
  write("setup { a; }\nsession s\nstep x { b; c }\n");
  CaseFile file;
  EXPECT_EQ(read_case_file(path_, file).message(), "");
  EXPECT_EQ(file.setup_sqls, std::vector<std::string>{"a;"});
  ASSERT_EQ(file.steps.size(), 1u);
  EXPECT_EQ(file.steps[0].sqls, (std::vector<std::string>{"b;", "c"}));
  ASSERT_EQ(file.permutations.size(), 1u);
}

TEST_F(ReadCaseFileTest, ReportsAParseErrorWithPathAndLine) {
  write("session s\nstep x { 1 }\n\npermutation x y\n");
  CaseFile file;
  EXPECT_EQ(read_case_file(path_, file).message(),
            "conctest: " + path_ + ":4: undefined step 'y' in the permutation");
}

TEST_F(ReadCaseFileTest, ReportsAFileThatCannotBeRead) {
  CaseFile file;
  EXPECT_EQ(read_case_file(dir_ + "/absent", file).message(),
            "conctest: cannot read " + dir_ + "/absent: " + common::error_text(ENOENT));
  // Opening a directory read-only succeeds, so this report comes from the file type check, not
  // from open.
  EXPECT_EQ(read_case_file(dir_, file).message(),
            "conctest: cannot read " + dir_ + ": " + common::error_text(EISDIR));
}

TEST_F(ReadCaseFileTest, AcceptsAFileOfExactlyTheLimit) {
  std::string text = "session s\n#";
  // Pads the comment begun by '#', so the parser still sees just one session.
  text.resize(MAX_CASE_FILE_BYTES, 'x');
  write(text);
  ASSERT_EQ(std::filesystem::file_size(path_), MAX_CASE_FILE_BYTES);
  CaseFile file;
  EXPECT_EQ(read_case_file(path_, file).message(), "");
  EXPECT_EQ(file.sessions.size(), 1u);
}

const std::string TOO_LARGE = ": larger than 67108864 bytes (64 MiB), the limit for a case file";

TEST_F(ReadCaseFileTest, RefusesAFileOverTheLimit) {
  write("");
  // Extends the empty file to 67108865 bytes without writing them; the size check refuses it
  // before parsing.
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(MAX_CASE_FILE_BYTES + 1)), 0);
  CaseFile file;
  EXPECT_EQ(read_case_file(path_, file).message(), "conctest: cannot read " + path_ + TOO_LARGE);
}

// A FIFO without a writer, an endless device and an empty one are refused at once: none is read,
// and opening the FIFO does not wait for a writer.
TEST_F(ReadCaseFileTest, RefusesAnythingButARegularFileWithoutWaiting) {
  std::string fifo = dir_ + "/fifo.case";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // Runs on its own thread so that a blocked open shows as a timeout here. The captured path
    // stays valid because get() below joins the result within the same iteration.
    std::future<std::string> read = std::async(std::launch::async, [&path] {
      CaseFile file;
      return read_case_file(path, file).message();
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "read_case_file waits on " << path;
      int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked open return
      if (writer >= 0) close(writer);
    }
    EXPECT_EQ(read.get(), "conctest: cannot read " + path + ": not a regular file");
  }
}

}  // namespace

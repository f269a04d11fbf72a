// The temporary directory and the whole-file helpers: a TempDir goes with everything in it but
// what its links point to, and files read back byte for byte.
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/file_text.h"

namespace test_support {
namespace {

TEST(TempDirTest, RemovesItsTreeButNotWhatItsLinksPointTo) {
  TempDir outside;
  const std::string kept = outside.file("kept");
  ASSERT_TRUE(write_file(kept, "kept\n"));
  // Held by pointer so that reset() can remove the directory in mid-test while outside lives on;
  // the path is copied because it is needed after that.
  auto dir = std::make_unique<TempDir>();
  const std::string path = dir->path();
  ASSERT_TRUE(std::filesystem::is_directory(path));
  std::filesystem::create_directories(dir->file("a/b/c"));
  ASSERT_TRUE(write_file(dir->file("a/b/c/file"), "x"));
  // The link leads to a directory, so a removal that followed it would delete the kept file.
  ASSERT_EQ(symlink(outside.path().c_str(), dir->file("a/link").c_str()), 0);
  dir.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(read_file(kept), "kept\n");
}

TEST(TempDirTest, EachIsFreshAndEmpty) {
  TempDir first;
  TempDir second;
  EXPECT_NE(first.path(), second.path());
  EXPECT_TRUE(std::filesystem::is_empty(first.path()));
  EXPECT_EQ(first.file("x"), first.path() + "/x");
}

TEST(FileTextTest, ReadsBackEveryByte) {
  TempDir dir;
  // The length of 6 is given because a plain C string would end at the NUL after "a". The bytes
  // also cover CR LF and 0xff, which a text conversion might change.
  const std::string bytes("a\0b\r\n\xff", 6);
  ASSERT_TRUE(write_file(dir.file("f"), bytes));
  bool readable = false;
  EXPECT_EQ(read_file(dir.file("f"), &readable), bytes);
  EXPECT_TRUE(readable);
  ASSERT_TRUE(write_file(dir.file("f"), ""));
  EXPECT_EQ(read_file(dir.file("f"), &readable), "");
  EXPECT_TRUE(readable) << "an empty file is readable";
}

TEST(FileTextTest, AMissingFileIsEmptyAndUnreadable) {
  TempDir dir;
  // Starts as true, so the false expected below must have been set by read_file.
  bool readable = true;
  EXPECT_EQ(read_file(dir.file("absent"), &readable), "");
  EXPECT_FALSE(readable);
  // Opening a file for writing does not create missing parent directories, so the write fails.
  EXPECT_FALSE(write_file(dir.file("no/such/dir/f"), "x"));
}

}  // namespace
}  // namespace test_support

/*
 * Runs TableFile and its helpers against real files in a scratch directory and reads the results
 * back from disk. Rows arrive in two ways, appended through a LineBuffer or written at offsets
 * past the header. Failures are provoked through the file system, and the errno kept in the object
 * is checked; it outlives close(), so a failed TableFile stays failed.
 */
#include "generator/table_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace generator {

namespace {

using test_support::read_file;

class TableFileTest : public ::testing::Test {
 protected:
  test_support::TempDir scratch_;
  // Initialized from scratch_, which must therefore stay declared before it.
  const std::string dir_ = scratch_.path();
};

// Appends text as it is, so the caller supplies the LF. Each call opens and closes the file, like
// one unit of work of the sequential run.
void append_line(const std::string& path, TableFile& file, const char* text) {
  append_rows(path, file, [text](LineBuffer& out) {
    char* start = out.line_start();
    size_t length = std::strlen(text);
    std::memcpy(start, text, length);
    out.line_end(start + length);
  });
}

TEST_F(TableFileTest, HeaderTruncatesAndRowsAppend) {
  std::string path = dir_ + "/t.csv";
  TableFile file;
  write_header(file, path, "old");
  // This row must vanish when the second header truncates the file.
  append_line(path, file, "stale\n");
  write_header(file, path, "a,b");
  append_line(path, file, "1,2\n");
  append_line(path, file, "3,4\n");
  EXPECT_TRUE(file.ok());
  EXPECT_EQ(read_file(path), "a,b\n1,2\n3,4\n");
}

// Room reserved for a file changes neither its size nor its content, and what the writes did not
// fill is given back when it is closed.
TEST_F(TableFileTest, ReservedRoomBeyondTheEndIsGivenBackOnClose) {
  std::string path = dir_ + "/t.csv";
  TableFile file;
  file.create(path, "a,b");
  file.reserve(64 << 20);
  file.write_at("1,2\n", 4, 0);
  struct stat open_info {};
  ASSERT_EQ(stat(path.c_str(), &open_info), 0);
  // The header "a,b" and its LF take 4 bytes and the row 4 more; the 64 MiB reserved do not show
  // in the size.
  EXPECT_EQ(open_info.st_size, 8);
  file.close();
  EXPECT_TRUE(file.ok());
  EXPECT_EQ(read_file(path), "a,b\n1,2\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_LT(static_cast<int64_t>(info.st_blocks) * 512, 1 << 20);
  // st_blocks counts units of 512 bytes. If the open file never held the 64 MiB, the check after
  // closing proved nothing about giving room back, so the test is marked as skipped, after size
  // and content have been checked.
  if (static_cast<int64_t>(open_info.st_blocks) * 512 < (64 << 20)) {
    GTEST_SKIP() << "this file system reserves no room ahead";
  }
}

TEST_F(TableFileTest, MissingDirectoryIsRecorded) {
  TableFile file;
  write_header(file, dir_ + "/missing/t.csv", "a");
  EXPECT_EQ(file.error(), ENOENT);
}

TEST_F(TableFileTest, FullDeviceIsRecordedAndLaterCallsOpenNothing) {
  std::string path = dir_ + "/t.csv";
  // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the failure comes from the
  // write and not from the open.
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  TableFile file;
  write_header(file, path, "a");
  EXPECT_EQ(file.error(), ENOSPC);
  // Once failed, the table is not touched again, even where it could now be written.
  ASSERT_EQ(unlink(path.c_str()), 0);
  append_line(path, file, "1\n");
  // Opening for append creates a missing file, so its absence shows that no open took place.
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(file.error(), ENOSPC);
}

// The parallel run's use: one create, then writes at their places from several threads at once.
TEST_F(TableFileTest, WritesAtRowOffsetsPastTheHeaderFromSeveralThreads) {
  std::string path = dir_ + "/t.csv";
  TableFile file;
  file.create(path, "h1,h2");
  std::string expected;
  // Neighboring blocks hold different letters, so a block written one place off shows up.
  for (int i = 0; i < 64; ++i) expected += std::string(1000, static_cast<char>('a' + i % 26));
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      // Thread t takes every eighth block from the end backwards: thread 0 writes 63, 55, down to
      // 7, and thread 7 writes 56 down to 0. Together they cover the 64 blocks once, with late
      // blocks often written before early ones.
      for (int i = 63 - t; i >= 0; i -= 8)
        file.write_at(expected.data() + i * 1000, 1000, i * 1000);
    });
  }
  for (std::thread& writer : writers) writer.join();
  file.close();
  EXPECT_TRUE(file.ok());
  EXPECT_EQ(read_file(path), "h1,h2\n" + expected);
}

TEST_F(TableFileTest, TheFirstFailureWinsAndIsReportedWithThePath) {
  TableFile file;
  file.create(dir_ + "/missing/t.csv", "a");
  // Ignored, because the ENOENT of the failed create is already kept.
  file.fail(ENOSPC);
  EXPECT_EQ(file.error(), ENOENT);
  EXPECT_EQ(file.path(), dir_ + "/missing/t.csv");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(file.report());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "datagen: cannot write " + dir_ + "/missing/t.csv: No such file or directory\n");

  TableFile good;
  good.create(dir_ + "/t.csv", "a");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(good.report());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

}  // namespace generator

#include "generator/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/table_file.h"

namespace {

// Keeps every write separately, to see where the buffer cut.
class RecordingSink : public ByteSink {
 public:
  void write(const char* data, size_t size) override { writes.emplace_back(data, size); }
  std::vector<std::string> writes;
};

TEST(LineBuffer, WritesWholeLinesOnlyAndKeepsTheirOrder) {
  RecordingSink sink;
  std::string expected;
  {
    LineBuffer out(sink, 2 * LineBuffer::MAX_LINE);
    for (int i = 0; i < 100; ++i) {
      std::string line = std::string(static_cast<size_t>(i * 5 % 300), 'a' + i % 26) + '\n';
      char* start = out.line_start();
      std::memcpy(start, line.data(), line.size());
      out.line_end(start + line.size());
      expected += line;
    }
  }
  std::string joined;
  ASSERT_GT(sink.writes.size(), 10u);
  for (const std::string& chunk : sink.writes) {
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(chunk.back(), '\n');
    EXPECT_LE(chunk.size(), 2 * LineBuffer::MAX_LINE);
    joined += chunk;
  }
  EXPECT_EQ(joined, expected);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/table_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

void append_line(const std::string& path, OutputStatus& status, const char* text) {
  append_rows(path, status, [text](LineBuffer& out) {
    char* start = out.line_start();
    size_t length = std::strlen(text);
    std::memcpy(start, text, length);
    out.line_end(start + length);
  });
}

TEST_F(TableFileTest, HeaderTruncatesAndRowsAppend) {
  std::string path = dir_ + "/t.csv";
  OutputStatus status;
  write_header(path, "old", status);
  append_line(path, status, "stale\n");
  write_header(path, "a,b", status);
  append_line(path, status, "1,2\n");
  append_line(path, status, "3,4\n");
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(read_file(path), "a,b\n1,2\n3,4\n");
}

TEST_F(TableFileTest, MissingDirectoryIsRecorded) {
  OutputStatus status;
  write_header(dir_ + "/missing/t.csv", "a", status);
  EXPECT_EQ(status.error, ENOENT);
}

TEST_F(TableFileTest, FullDeviceIsRecordedAndLaterCallsOpenNothing) {
  std::string path = dir_ + "/t.csv";
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  OutputStatus status;
  write_header(path, "a", status);
  EXPECT_EQ(status.error, ENOSPC);
  // Once failed, the table is not touched again, even where it could now be written.
  ASSERT_EQ(unlink(path.c_str()), 0);
  append_line(path, status, "1\n");
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(status.error, ENOSPC);
}

}  // namespace

/*
 * Pushes a hundred lines of varying length through a small buffer and checks the recorded writes
 * for cuts, sizes and order.
 */
#include "generator/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace generator {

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
    // Leaving this scope destroys the buffer, which flushes the last lines before the checks.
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
  // The lines total 12,850 bytes, so at most 1,024 a write takes at least 13 writes.
  ASSERT_GT(sink.writes.size(), 10u);
  for (const std::string& chunk : sink.writes) {
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(chunk.back(), '\n');
    EXPECT_LE(chunk.size(), 2 * LineBuffer::MAX_LINE);
    joined += chunk;
  }
  EXPECT_EQ(joined, expected);
}

}  // namespace

}  // namespace generator

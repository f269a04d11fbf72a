/*
 * Formats values into local buffers and compares the bytes up to the returned end pointer with
 * fixed text, or with what std::to_chars and printf's %g give. The writers add no NUL, so a result
 * is cut out by its two pointers, not read as a C string. Float cases share one helper and,
 * through it, the thread's cache of float texts.
 */
#include "generator/csv_line.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace generator {

namespace {

std::string format_float(float value) {
  char buffer[64];
  CsvLine line(buffer);
  char* end = line.field(value).finish();
  // finish() has turned the comma after the field into LF; end - 1 drops it.
  return std::string(buffer, end - 1);
}

TEST(CsvLine, FieldsAreJoinedByCommasAndEndWithLineFeed) {
  char buffer[128];
  CsvLine line(buffer);
  line.field(0).field(-42).field(INT_MIN).field(INT_MAX).field("abc").field("").field(0.5f);
  char* end = line.finish();
  EXPECT_EQ(std::string(buffer, end), "0,-42,-2147483648,2147483647,abc,,0.5\n");
}

// Integers read as std::to_chars writes them, at every change in the number of digits.
TEST(CsvLine, IntegersMatchToChars) {
  // INT_MIN is listed because negating values up to INT_MAX, as the loop does, cannot reach it.
  std::vector<int32_t> values = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1};
  // 64 bits wide, since 7 * power + 3 ends at 7,000,000,003, which is skipped before the narrowing
  // cast.
  for (int64_t power = 1; power <= 1'000'000'000; power *= 10) {
    for (int64_t value : {power - 1, power, power + 1, 7 * power + 3}) {
      if (value > INT_MAX) continue;
      values.push_back(static_cast<int32_t>(value));
      values.push_back(static_cast<int32_t>(-value));
    }
  }
  for (int32_t value : values) {
    char expected[16];
    char* expected_end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    char actual[16];
    char* actual_end = write_decimal(actual, value);
    EXPECT_EQ(std::string(actual, actual_end), std::string(expected, expected_end)) << value;
  }
}

// Text of a given length takes exactly that many bytes, NULs and all.
TEST(CsvLine, TextOfAGivenLength) {
  char buffer[32];
  CsvLine line(buffer);
  char* end = line.field("abcdef", 3).field("x\0y", 3).finish();
  // The explicit 8 keeps the bytes after the embedded NUL.
  EXPECT_EQ(std::string(buffer, end), std::string("abc,x\0y\n", 8));
}

// 999.3125 is exact in binary and halfway between 999.312 and 999.313, so the even last digit
// wins.
TEST(CsvLine, FloatsHaveSixSignificantDigitsTiesToEven) {
  const std::pair<float, const char*> cases[] = {
      {3000.5f, "3000.5"},
      {10.5f, "10.5"},
      {0.5f, "0.5"},
      {0.125f, "0.125"},
      {0.3125f, "0.3125"},
      {100.625f, "100.625"},
      {999.3125f, "999.312"},
      {100.3125f, "100.312"},
      {523.3125f, "523.312"},
      {559.625f, "559.625"},
      {584.25f, "584.25"},
      {1.0f, "1"},
      {0.0f, "0"},
      {1234567.0f, "1.23457e+06"},
      {0.00001f, "1e-05"},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(format_float(value), expected) << expected;
}

TEST(CsvLine, FloatsMatchPrintfG) {
  char expected[64];
  // These 5,000 distinct values share 256 cache slots, so slots get overwritten along the way.
  for (int whole = 0; whole < 1000; ++whole) {
    for (float fraction : {0.625f, 0.125f, 0.5f, 0.25f, 0.3125f}) {
      float value = static_cast<float>(whole) + fraction;
      std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
      ASSERT_EQ(format_float(value), expected);
    }
  }
  // 999999.5 rounds up into the exponent form 1e+06.
  for (float value : {-2.5f, 1e-4f, 9.999995e5f, 123456.5f, 3.4e38f, 1.17e-38f}) {
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
    EXPECT_EQ(format_float(value), expected);
  }
}

}  // namespace

}  // namespace generator

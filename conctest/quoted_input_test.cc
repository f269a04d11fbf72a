#include "conctest/quoted_input.h"

#include <gtest/gtest.h>

#include <string>

namespace conctest {

namespace {

TEST(QuotedInputTest, QuotesShortTextAsItIs) {
  EXPECT_EQ(quoted_input("s1"), "'s1'");
  EXPECT_EQ(quoted_input(""), "''");
  EXPECT_EQ(quoted_input(std::string(60, 'x')), "'" + std::string(60, 'x') + "'");
}

TEST(QuotedInputTest, CutsLongTextAtTheLimit) {
  EXPECT_EQ(quoted_input(std::string(61, 'x')), "'" + std::string(60, 'x') + "...'");
  // A two-byte character straddling the limit is left out whole.
  std::string text = std::string(59, 'x') + "\xc3\xa9" + "yy";
  EXPECT_EQ(quoted_input(text), "'" + std::string(59, 'x') + "...'");
}

TEST(QuotedInputTest, ShowsControlBytesAndBackslashEscaped) {
  EXPECT_EQ(quoted_input(std::string("a\nb\rc\td\\e\x1b\x7f\0f", 13)),
            "'a\\nb\\rc\\td\\\\e\\x1b\\x7f\\x00f'");
  // Bytes of UTF-8 characters are shown as they are.
  EXPECT_EQ(quoted_input("caf\xc3\xa9"), "'caf\xc3\xa9'");
}

}  // namespace

}  // namespace conctest

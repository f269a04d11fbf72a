/*
 * Checks both escapers against tables of input and exact output, including malformed UTF-8 and NUL
 * bytes.
 */
#include "common/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

TEST(PrintableTextTest, EscapesWhatNoReaderTakes) {
  struct Case {
    std::string text;
    const char* printable;
  };
  // Text holding a NUL is built with its length, as a plain literal would end there.
  const Case cases[] = {
      {"id|value\n1|10\n", "id|value\n1|10\n"},
      {std::string("a\0b", 3), "a\\0b"},
      {"tab\there\r\x1b", "tab\there\\x0d\\x1b"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff\xc3", "\\xff\\xc3"},                               // a stray byte, a cut sequence
      {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, a surrogate
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.text), c.printable) << c.text;
}

// Line feed and tab are escaped here, though printable_text keeps them, while 0x7f stays as it is,
// though printable_text escapes it.
TEST(JsonStringTest, QuotesBackslashesAndControlBytesAreEscaped) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string("a\0b\n\t\x1f", 6), "\"a\\u0000b\\u000a\\u0009\\u001f\""},
      {"caf\xc3\xa9 \x7f", "\"caf\xc3\xa9 \x7f\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace common

// A text's lines, with and without a last line feed.

#include "common/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common {

namespace {

// An empty text has no lines, but a lone line feed ends one empty line, and the doubled one in
// "a\n\nb" keeps the empty line between its neighbours.
TEST(TextLinesTest, EveryLineWithoutItsLineFeed) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  // The vector of cases lives until the loop ends, so the views into c.text stay valid while they
  // are compared.
  for (const Case& c : std::vector<Case>{{"", {}},
                                         {"\n", {""}},
                                         {"a", {"a"}},
                                         {"a\n", {"a"}},
                                         {"a\n\nb", {"a", "", "b"}},
                                         {"id|v\n1|10\n", {"id|v", "1|10"}}}) {
    EXPECT_EQ(lines_of(c.text), c.lines) << ::testing::PrintToString(c.text);
  }
}

}  // namespace

}  // namespace common

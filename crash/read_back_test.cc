// Reading the rows of a verify query's reply.
#include "crash/read_back.h"

#include <gtest/gtest.h>

namespace crash {
namespace {

// The header is skipped without a look at its names, and one with no rows after it is an empty
// result, not a failure. rows is cleared in between because the parser appends to it.
TEST(ParseIntegerRows, Rows) {
  std::vector<std::vector<int64_t>> rows;
  ASSERT_TRUE(parse_integer_rows("id|grp\n1|5\n-2|6\n", 2, rows).ok());
  EXPECT_EQ(rows, (std::vector<std::vector<int64_t>>{{1, 5}, {-2, 6}}));
  rows.clear();
  ASSERT_TRUE(parse_integer_rows("id\n", 1, rows).ok());
  EXPECT_TRUE(rows.empty());
}

// Every reply is parsed as one column, so 1|2 fails on its width; the cut reply fails although its
// first row is good.
TEST(ParseIntegerRows, Refusals) {
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"ERROR: no such table: conctest_log\n", "refused: ERROR: no such table: conctest_log"},
      {"OK\n", "refused: OK"},
      {"", "refused: "},
      {"id\n1\n(result cut: 1 of 9 rows shown)\n", "the result was cut"},
      {"id\nNULL\n", "not an integer: 'NULL'"},
      {"id\n1|2\n", "a row of 2 fields where 1 were asked for"},
  };
  for (const auto& [reply, message] : refusals) {
    std::vector<std::vector<int64_t>> rows;
    EXPECT_EQ(parse_integer_rows(reply, 1, rows).message(), message) << reply;
  }
}

}  // namespace
}  // namespace crash

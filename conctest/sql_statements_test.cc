#include "conctest/sql_statements.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> statements;
};

// Shown by the test runner in place of the case's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitStatementsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStatementsTest, SplitsAtSemicolonsOutsideStrings) {
  EXPECT_EQ(split_statements(GetParam().text), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitStatementsTest,
    testing::Values(
        SplitCase{"", {}}, SplitCase{" \n\t ", {}},
        SplitCase{" create table t (a int);\n insert into t values (1); ",
                  {"create table t (a int);", "insert into t values (1);"}},
        // Empty statements are dropped; a statement keeps inner white space before its ';'.
        SplitCase{";; a ; ;\n;b;", {"a ;", "b;"}},
        // A ';' inside a string, also after a doubled quote, does not split.
        SplitCase{"insert into t values ('x;y'); insert into t values ('it''s;');",
                  {"insert into t values ('x;y');", "insert into t values ('it''s;');"}},
        // Text after the last ';' is a statement without one.
        SplitCase{"a; select 1 ", {"a;", "select 1"}},
        SplitCase{"update t\n  set a = 2;", {"update t\n  set a = 2;"}}));

TEST(TrimWhiteSpaceTest, TrimsBothEndsOnly) {
  EXPECT_EQ(trim_white_space(" \r\n a b \t\n"), "a b");
  EXPECT_EQ(trim_white_space("  "), "");
}

}  // namespace

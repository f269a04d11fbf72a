// The splitting of a script into statements, case by case as the library's runner reads lines.
#include "dbclient_program/script_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dbclient_program {
namespace {

// A script's text and the statements expected from it; name becomes part of the test's name.
struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> statements;
};

class ScriptStatementsTest : public testing::TestWithParam<SplitCase> {};

// Compares whole vectors, so a missing or an extra empty statement fails as well as a wrong one.
TEST_P(ScriptStatementsTest, SplitsAsTheRunnerReadsLines) {
  EXPECT_EQ(script_statements(GetParam().text), GetParam().statements);
}

// The NUL case gives its lengths (6 and 3) because a string built from a plain literal would stop
// at the NUL. The last case shows that lines which look like comments are statements like the
// others.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptStatementsTest,
    testing::Values(SplitCase{"empty_file", "", {}},
                    SplitCase{"one_line", "select 1\n", {"select 1"}},
                    SplitCase{"last_line_without_line_feed", "a\nb", {"a", "b"}},
                    SplitCase{"empty_line_is_an_empty_statement", "a\n\nb\n", {"a", "", "b"}},
                    SplitCase{"only_a_line_feed", "\n", {""}},
                    SplitCase{"carriage_return_kept", "a\r\nb\r\n", {"a\r", "b\r"}},
                    SplitCase{"white_space_kept", "  a ;  \n\t\n", {"  a ;  ", "\t"}},
                    SplitCase{"nul_kept_in_its_line",
                              std::string("a\0b\nc\n", 6),
                              {std::string("a\0b", 3), "c"}},
                    SplitCase{"no_comment_syntax", "-- a\n# b\n", {"-- a", "# b"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbclient_program

// The scan that refuses texts of several PostgreSQL statements before they are sent, and the
// one-line form of libpq's messages.
#include "refserver/postgres/pg_statement_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refserver/postgres/pg_result_reply.h"

namespace refserver {
namespace {

// A row of the scan's table: a text and the verdict expected for it. The pointers refer to string
// literals, so rows are copied into the vector freely and own nothing.
struct ScanCase {
  const char* name;
  // Ends at its first NUL when it becomes the scan's string_view, so a row cannot test a NUL
  // inside a text.
  const char* sql;
  // True needs a token after the `;` that ended a statement: "select 1;" is false, "select 1;;
  // select 2" is true.
  bool several;
};

// Many rows pair a `;` hidden inside a construct with a second statement after that construct
// closes, so that leaving it too late fails as well as leaving it too early.
TEST(PgStatementScanTest, FindsASecondStatementOnlyOutsideQuotesCommentsAndBodies) {
  // C++ turns each `\\` into one backslash: in E'\'; still inside' it escapes the quote and the
  // string goes on, while in 'a\' the string closes and the next `;` counts. In
  // atomic_body_with_case, begin_depth_ goes 1 at begin, 2 at case, 1 at the first end and 0 at
  // the last; if case were not counted, the `;` before the last end would end the statement and
  // give true. There `procedure` is the fourth word, the last place where word() still accepts it.
  const std::vector<ScanCase> cases = {
      {"empty", "", false},
      {"one", "select 1", false},
      {"one_with_semicolon", "select 1;", false},
      {"trailing_space_and_comments", "select 1; -- done\n /* really */ ;; ", false},
      {"two", "select 1; select 2", true},
      {"two_without_space", "select 1;select 2", true},
      {"second_after_comment", "select 1; /* c */ select 2", true},
      {"semicolon_in_string", "select 'a;b'", false},
      {"doubled_quote", "select 'it''s; fine'", false},
      {"string_then_second", "select 'x'; select 2", true},
      {"escape_string", "select E'\\'; still inside'", false},
      {"plain_string_backslash", "select 'a\\'; select 2", true},
      {"quoted_identifier", "select 1 as \"a;b\"", false},
      {"doubled_identifier_quote", "select 1 as \"a\"\";b\"", false},
      {"dollar_body", "select $$a; b$$", false},
      {"tagged_dollar_body", "select $x$ $$; $x$", false},
      {"dollar_then_second", "select $$a$$; select 2", true},
      {"parameter_is_not_a_quote", "select $1; select 2", true},
      {"dollar_in_identifier", "select a$b; select 2", true},
      {"line_comment", "select 1 -- ; select 2", false},
      {"line_comment_ends", "select 1 -- c\n; select 2", true},
      {"nested_block_comment", "select 1 /* a /* b */ ; select 2 */", false},
      {"unterminated_string", "select 'a; select 2", false},
      {"atomic_function_body",
       "create function f() returns int language sql begin atomic select 1; select 2; end", false},
      {"atomic_body_with_case",
       "create or replace procedure p() language sql begin atomic "
       "select case when true then 1 end; end",
       false},
      {"after_atomic_body",
       "create function f() returns int language sql begin atomic select 1; end; select 2", true},
      {"begin_is_its_own_statement", "begin; select 1", true},
      {"case_outside_routine", "select case when true then 1 end; select 2", true},
      {"empty_statement_first", ";select 1", false},
      {"comment_then_empty_statement", "-- note\n;select 1", false},
      {"empty_statements_around", " ;; /* c */ ; select 1 ;; ", false},
      {"empty_statement_between", "select 1;; select 2", true},
      {"rule_actions_in_parentheses",
       "create rule r as on insert to a do also (insert into b values (new.x); insert into c "
       "values (new.x))",
       false},
      {"after_rule_actions", "create rule r as on insert to a do (notify a; notify b); select 2",
       true},
      {"unmatched_close_parenthesis", "select 1); select 2", true},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by name.
  for (const ScanCase& c : cases) {
    EXPECT_EQ(has_several_pg_statements(c.sql), c.several) << c.name << ": " << c.sql;
  }
}

TEST(PgOneLineTest, JoinsLinesWithOneSpace) {
  // The last row has six white space characters between a and b, which become one space, while
  // those at both ends disappear.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"ends in a line feed\n", "ends in a line feed"},
      {"connection failed: No such file\n\tIs the server running?\n",
       "connection failed: No such file Is the server running?"},
      {"  a \r\n\n  b  ", "a b"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(one_line(message), expected) << message;
}

}  // namespace
}  // namespace refserver

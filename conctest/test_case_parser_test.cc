/*
 * Tests parse_test_case() from two tables, handing it text directly so that no file is involved. A
 * valid case pairs a text with the model it must produce, which describe() flattens into one
 * string for comparison. An error case pairs a text with the line and the exact wording of the
 * first problem. Each case starts from a fresh analyzer, because the parser adds to whatever model
 * it is given.
 */
#include "conctest/test_case_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The model as text: setup statements, sessions, then the permutation as name@transaction: sql.
std::string describe(const TestCaseAnalyzer& model) {
  std::string out;
  for (const std::string& sql : model.setup_sqls) out += "setup: " + sql + "\n";
  for (const Transaction* transaction : model.transactions) {
    out += "session " + transaction->name + "\n";
  }
  // Follows the permutation's order and prints a step once for each mention. The number after '@'
  // is the index of its session, so a step of the second session shows as b@1.
  for (const Operation* operation : model.permutation->operations) {
    out += operation->name + "@" + std::to_string(operation->transaction_index) + ": " +
           operation->sql + "\n";
  }
  // The map has no fixed order, so it adds only its size. A step left out of the permutation shows
  // up in this count and nowhere else.
  out += "steps: " + std::to_string(model.operation_map.size());
  return out;
}

// The members point to string literals, which live as long as the program, so copying a case into
// the test framework's table is harmless.
struct ValidCase {
  const char* name;
  const char* text;
  const char* model;
};

// Shown by the test runner in place of the case's raw bytes.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base class but gives the suite its name, so a case runs as
// Table/ParseValidTest.FillsTheModel/IssueExample.
class ParseValidTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ParseValidTest, FillsTheModel) {
  TestCaseAnalyzer model;
  std::optional<CaseError> error = parse_test_case(GetParam().text, model);
  // Stops the test on an error, since the model would then be half filled. The text after << is
  // evaluated only when the assertion fails, which is when error holds a value.
  ASSERT_FALSE(error) << error->line << ": " << error->message;
  EXPECT_EQ(describe(model), GetParam().model);
  // The permutation refers to the very operations of operation_map, each on a real transaction.
  for (const Operation* operation : model.permutation->operations) {
    // Compares pointers, so an equal copy of the operation would not pass. at() throws on an
    // unknown name, which fails the test.
    EXPECT_EQ(model.operation_map.at(operation->name), operation);
    ASSERT_GE(operation->transaction_index, 0);
    ASSERT_LT(operation->transaction_index, static_cast<int>(model.transactions.size()));
  }
}

// SeveralSetupBlocksInFileOrder shows how statements are split: {b;;c} gives "b;" and "c", so the
// empty statement is dropped and the last one gets no semicolon added. In HashInsideBlockIsSql the
// first '#' is block text, while the one right after '}' starts a comment that hides the c.
// OnlyAnEmptyPermutation is the smallest valid text, as neither a session nor a setup block is
// required. The function at the end turns the case name into the test name, so names must be
// unique and made of characters the framework accepts there.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseValidTest,
    testing::Values(
        ValidCase{"IssueExample",
                  "# a comment runs to the end of the line (outside braces)\n"
                  "setup { create table account (id int, balance int); insert into account "
                  "values (1, 100); }\n"
                  "\n"
                  "session t1\n"
                  "step t1_begin  { begin; }\n"
                  "step t1_read   { select balance from account where id = 1; }\n"
                  "step t1_commit { commit; }\n"
                  "\n"
                  "session t2\n"
                  "step t2_begin  { begin; }\n"
                  "step t2_write  { update account set balance = 90 where id = 1; }\n"
                  "step t2_commit { commit; }\n"
                  "\n"
                  "permutation t1_begin t2_begin t1_read t2_write t1_commit t2_commit\n",
                  "setup: create table account (id int, balance int);\n"
                  "setup: insert into account values (1, 100);\n"
                  "session t1\nsession t2\n"
                  "t1_begin@0: begin;\nt2_begin@1: begin;\n"
                  "t1_read@0: select balance from account where id = 1;\n"
                  "t2_write@1: update account set balance = 90 where id = 1;\n"
                  "t1_commit@0: commit;\nt2_commit@1: commit;\n"
                  "steps: 6"},
        ValidCase{"OnlyAnEmptyPermutation", "permutation", "steps: 0"},
        ValidCase{"SessionsWithoutStepsAndNoSetup", "session a\nsession b\npermutation\n",
                  "session a\nsession b\nsteps: 0"},
        ValidCase{"SeveralSetupBlocksInFileOrder",
                  "setup { a; }\nsetup{b;;c}\nsession s\npermutation\n",
                  "setup: a;\nsetup: b;\nsetup: c\nsession s\nsteps: 0"},
        // A step's text is trimmed and otherwise kept: inner line ends, quotes with '}' and ';'.
        ValidCase{"StepTextKeptWithQuotedBracesAndLineEnds",
                  "session s\nstep x {\n  insert into t\n  values ('}', 'a;b', 'it''s');\n}\n"
                  "permutation x",
                  "session s\nx@0: insert into t\n  values ('}', 'a;b', 'it''s');\nsteps: 1"},
        ValidCase{"StepWithoutSemicolon", "session s\nstep x { select 1 }\npermutation x",
                  "session s\nx@0: select 1\nsteps: 1"},
        // The permutation runs over several lines, with comments, and may repeat a step.
        ValidCase{"PermutationOverLinesWithRepeats",
                  "session s1\nstep a { select 1; }\nsession s2\nstep b { select 2; }\n"
                  "permutation a # first\n  b\n  a\n# done\n",
                  "session s1\nsession s2\na@0: select 1;\nb@1: select 2;\na@0: select 1;\n"
                  "steps: 2"},
        ValidCase{"HashInsideBlockIsSql", "session s\nstep x { select '#'; }#c\npermutation x",
                  "session s\nx@0: select '#';\nsteps: 1"}),
    [](const testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

// The line is the one the report must name, which can lie before the token where parsing stopped.
// The message is the bare text, without the path and line that read_test_case() puts in front.
struct ErrorCase {
  const char* name;
  const char* text;
  int line;
  const char* message;
};

// The test framework finds this overload through the type of its argument, so it has to stay in
// the same namespace as ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ParseErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, ReportsLineAndMessage) {
  TestCaseAnalyzer model;
  std::optional<CaseError> error = parse_test_case(GetParam().text, model);
  // Must be an assertion that ends the test, as the lines below dereference error.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, GetParam().line);
  // One side is a std::string, so this compares the characters and not the pointers. A change of
  // wording in the parser therefore has to be made in the table too.
  EXPECT_EQ(error->message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseErrorTest,
    testing::Values(
        ErrorCase{"UnknownKeyword", "session s\n\nsesion t\npermutation", 3,
                  "unknown keyword 'sesion'"},
        ErrorCase{"UnterminatedBlock", "setup { a; }\nsession s\nstep x {\n select 1;\n", 3,
                  "unterminated block: no '}' for this '{'"},
        ErrorCase{"UnterminatedString", "session s\nstep x {\n select 'a;\n }\npermutation x\n", 3,
                  "unterminated string: no closing quote before the end of the file"},
        ErrorCase{"StrayClosingBrace", "session s\n}\npermutation", 2,
                  "'}' without a matching '{'"},
        ErrorCase{"BlockWithoutKeyword", "session s\n{ select 1; }\npermutation", 2,
                  "a '{' block must follow 'setup' or 'step NAME'"},
        ErrorCase{"StepBeforeAnySession", "setup { a; }\nstep x { select 1; }\npermutation x", 2,
                  "step before any session"},
        ErrorCase{"DuplicateStep",
                  "session s\nstep x { select 1; }\nsession t\nstep x { select 2; }\npermutation",
                  4, "duplicate name 'x' (first used on line 2)"},
        ErrorCase{"DuplicateSession", "session s\nsession s\npermutation", 2,
                  "duplicate name 's' (first used on line 1)"},
        ErrorCase{"StepNamedLikeSession", "session s\nstep s { select 1; }\npermutation", 2,
                  "duplicate name 's' (first used on line 1)"},
        ErrorCase{"UndefinedStep", "session s\nstep x { select 1; }\npermutation x\n  y x\n", 4,
                  "undefined step 'y' in the permutation"},
        ErrorCase{"MissingPermutation", "session s\nstep x { select 1; }\n", 2,
                  "missing permutation"},
        ErrorCase{"EmptyFile", "", 1, "missing permutation"},
        ErrorCase{"RepeatedPermutation",
                  "session s\nstep x { select 1; }\npermutation x\npermutation x\n", 4,
                  "repeated permutation; a test case has exactly one (first on line 3)"},
        ErrorCase{"SessionAfterPermutation", "session s\npermutation\nsession t\n", 3,
                  "'session' after the permutation; the permutation comes last"},
        ErrorCase{"StepWithNoStatement", "session s\nstep x {\n ; \n}\npermutation x", 2,
                  "step x holds no statement; a step holds exactly one"},
        ErrorCase{"StepWithTwoStatements", "session s\nstep x { begin; select 1; }\npermutation", 2,
                  "step x holds 2 statements; a step holds exactly one"},
        ErrorCase{"Teardown", "session s\npermutation\nteardown { drop table t; }", 3,
                  "teardown is not supported"},
        ErrorCase{"PerSessionSetup", "session s\nsetup { select 1; }\npermutation", 2,
                  "per-session setup is not supported; put setup blocks before the first "
                  "session"},
        ErrorCase{"NameStartingWithDigit", "session 1s\npermutation", 1,
                  "invalid name '1s': a name is letters, digits and '_', not starting with a "
                  "digit"},
        ErrorCase{"NameWithOtherCharacter", "session s\nstep a-b { select 1; }\npermutation", 2,
                  "invalid name 'a-b': a name is letters, digits and '_', not starting with a "
                  "digit"},
        ErrorCase{"KeywordAsName", "session step\npermutation", 1,
                  "'step' is a keyword, not a name"},
        ErrorCase{"SessionWithoutName", "session\n{ x }", 1,
                  "expected a session name after 'session'"},
        ErrorCase{"StepWithoutBlock", "session s\nstep x\nstep y { select 1; }", 2,
                  "expected '{' after 'step x'"},
        ErrorCase{"SetupWithoutBlock", "setup create table t (a int);", 1,
                  "expected '{' after 'setup'"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace

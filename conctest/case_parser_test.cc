/*
 * Checks parse_case against two tables of case texts, one of texts it must accept and one of texts
 * it must reject. An accepted text is parsed into a CaseFile, which describe() flattens into one
 * string for comparison with the row's expected text. A rejected text is compared on the status
 * message alone, line number included. The rows share no data, so a case can be added, moved or
 * dropped without touching the others. Inputs too long to write out, such as those that break the
 * parser's size limits, are built by small lambdas inside the rows.
 */
#include "conctest/case_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace conctest {

namespace {

// The parsed data as text, one construct a line:
//   setup: SQL / teardown: SQL / final: SQL
//   session NAME @LINE, then its "  setup: SQL" and "  teardown: SQL"
//   step NAME @LINE s<SESSION>: SQL | SQL        (no statement: nothing after the colon)
//   permutation @LINE: NAME NAME(MARKER, *, NAME notices N) ...
std::string describe(const CaseFile& file) {
  // The output is grouped by kind and does not follow the file: a teardown at the top of a file
  // still prints after the setups, and steps print after all the sessions. Only the order within
  // one kind is therefore compared, and rows must list their expected lines in this grouping.
  std::string out;
  for (const std::string& sql : file.setup_sqls) out += "setup: " + sql + "\n";
  for (const std::string& sql : file.teardown_sqls) out += "teardown: " + sql + "\n";
  // The statements of the case itself carry no line number here, unlike sessions, steps and
  // permutations, so a wrong line for one of them cannot show up in a comparison.
  for (const std::string& sql : file.final_sqls) out += "final: " + sql + "\n";
  // A session's position in this loop is the number that step lines refer to: the first session
  // printed is s0, the second s1.
  for (const CaseSession& session : file.sessions) {
    out += "session " + session.name + " @" + std::to_string(session.line) + "\n";
    // The two leading spaces are what tells a session's own setup and teardown from those of the
    // whole case, which start at the margin.
    for (const std::string& sql : session.setup_sqls) out += "  setup: " + sql + "\n";
    for (const std::string& sql : session.teardown_sqls) out += "  teardown: " + sql + "\n";
  }
  // Steps of all sessions sit in one list, so the session number has to be printed to show the
  // owner. In TwoSessionsOnePermutation the steps at positions 0 to 2 print s0 and those at 3 to 5
  // print s1.
  for (const CaseStep& step : file.steps) {
    out += "step " + step.name + " @" + std::to_string(step.line) + " s" +
           std::to_string(step.session) + ":";
    // The first statement follows the colon after one space and later ones follow a bar, so the
    // split into statements is visible: "{ select a from t; select 2; }" gives "select a from t; |
    // select 2;". A step without statements skips the loop and its line ends at the colon, with no
    // trailing space.
    for (size_t i = 0; i < step.sqls.size(); ++i) out += (i == 0 ? " " : " | ") + step.sqls[i];
    out += "\n";
  }
  for (const CasePermutation& permutation : file.permutations) {
    out += "permutation @" + std::to_string(permutation.line) + ":";
    for (const PermutationEntry& entry : permutation.entries) {
      // An entry holds an index into file.steps, not a name, and the lookup is unchecked. It is
      // valid only for a file whose names were all resolved, which is why describe() runs after a
      // successful parse. For steps a and b, the entries 0 1 0 print as "a b a".
      out += " " + file.steps[entry.step].name;
      // The name is already written at this point; skipping the rest keeps an entry without
      // markers free of an empty "()".
      if (entry.markers.empty()) continue;
      out += "(";
      for (size_t i = 0; i < entry.markers.size(); ++i) {
        const StepMarker& marker = entry.markers[i];
        if (i > 0) out += ", ";
        // The step index of a marker is read only when the marker is not '*', since a '*' names no
        // step and its index need not point at one.
        out += marker.any_session ? "*" : file.steps[marker.step].name;
        // A negative count stands for a marker written without "notices"; zero counts as given and
        // would be printed. So "a(*, b notices 2)" comes back with a count on b and nothing after
        // the star.
        if (marker.notices >= 0) out += " notices " + std::to_string(marker.notices);
      }
      out += ")";
    }
    out += "\n";
  }
  return out;
}

// One row of the accepting table. The expected text is written in the form describe() produces, so
// a change to that form means updating these rows with it.
struct ValidCase {
  // Also becomes the last part of the test's name. GoogleTest accepts only letters, digits and '_'
  // there, and no two rows of a table may share a name.
  const char* name;
  std::string text;
  // Compared in full, down to the final line end. Every row ends in a permutation line, because a
  // file that lists none gets generated ones, and a lone session without steps still gets one
  // empty permutation.
  const char* parsed;
};

// Shown by the test runner in place of the case's raw bytes.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

class ParseValidTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ParseValidTest, GivesThePlainData) {
  // A new object for each row, so nothing parsed for one row can leak into the next and the parser
  // gets the empty output it requires.
  CaseFile file;
  common::Status parsed = parse_case(GetParam().text, file);
  // Must stop the test, not just record a failure: after a failed parse the data may be
  // incomplete, and describe() would follow its step indexes. The streamed message shows which
  // line the parser objected to.
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  // One comparison covers order, line numbers, statement splitting and name resolution together.
  // It sees only what describe() prints, so a new field of CaseFile stays untested until it is
  // printed there too.
  EXPECT_EQ(describe(file), GetParam().parsed);
}

// Expected texts show how blocks are split: "setup{b;;c}" yields "b;" and "c", so a statement
// keeps its semicolon, an empty one is dropped and the last needs none. Comments inside a block
// stay in the SQL of the statement they precede. For generated permutations the count can be
// checked by hand: sessions of two, one and no steps give 3!/(2!*1!*0!) = 3 orders. The lambda at
// the end turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseValidTest,
    testing::Values(
        // "# judge: final" comments outside blocks, in file order; others are comments only.
        ValidCase{"JudgeFinalComments",
                  "# judge: final select * from t order by id  \n"
                  "# judge: not serializable\n"
                  "#judge: final select 1\n"
                  "# judge: final \n"
                  "session s step a { x; # judge: final inside a block is SQL\n }\n"
                  "   # judge: final select count(*) from t\n",
                  "final: select * from t order by id\nfinal: select count(*) from t\n"
                  "session s @5\nstep a @5 s0: x; | # judge: final inside a block is SQL\n"
                  "permutation @0: a\n"},
        ValidCase{"TwoSessionsOnePermutation",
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
                  "session t1 @4\nsession t2 @9\n"
                  "step t1_begin @5 s0: begin;\n"
                  "step t1_read @6 s0: select balance from account where id = 1;\n"
                  "step t1_commit @7 s0: commit;\n"
                  "step t2_begin @10 s1: begin;\n"
                  "step t2_write @11 s1: update account set balance = 90 where id = 1;\n"
                  "step t2_commit @12 s1: commit;\n"
                  "permutation @14: t1_begin t2_begin t1_read t2_write t1_commit t2_commit\n"},
        // Every construct at once: setups, teardown, session setup and teardown, steps of
        // several and of no statements, permutations over lines with comments, markers.
        ValidCase{"EveryConstruct",
                  "setup { create table t (a int); }\n"
                  "setup { insert into t values (1); }\n"
                  "teardown { drop table t; }\n"
                  "session \"s 1\"\n"
                  "setup { begin; set x = 1; }\n"
                  "step a { select a from t; select 2; }\n"
                  "step \"say \"\"hi\"\"\" { }\n"
                  "teardown { commit; }\n"
                  "session s2\n"
                  "step b { update t set a = 2; }\n"
                  "permutation a \"say \"\"hi\"\"\" # first\n"
                  "  b\n"
                  "permutation b (a) a(*, b notices 2) \"say \"\"hi\"\"\"( b , a )\n",
                  "setup: create table t (a int);\n"
                  "setup: insert into t values (1);\n"
                  "teardown: drop table t;\n"
                  "session s 1 @4\n  setup: begin;\n  setup: set x = 1;\n  teardown: commit;\n"
                  "session s2 @9\n"
                  "step a @6 s0: select a from t; | select 2;\n"
                  "step say \"hi\" @7 s0:\n"
                  "step b @10 s1: update t set a = 2;\n"
                  "permutation @11: a say \"hi\" b\n"
                  "permutation @13: b(a) a(*, b notices 2) say \"hi\"(b, a)\n"},
        ValidCase{"OnlyAnEmptyPermutation", "permutation", "permutation @1:\n"},
        ValidCase{"SessionsWithoutSteps", "session a\nsession b\npermutation\n",
                  "session a @1\nsession b @2\npermutation @3:\n"},
        ValidCase{"SeveralSetupBlocksInFileOrder",
                  "setup { a; }\nsetup{b;;c}\nsession s\npermutation\n",
                  "setup: a;\nsetup: b;\nsetup: c\nsession s @3\npermutation @4:\n"},
        // A statement is trimmed and otherwise kept: inner line ends, quotes with '}' and ';'.
        ValidCase{"StepTextKeptWithQuotedBracesAndLineEnds",
                  "session s\nstep x {\n  insert into t\n  values ('}', 'a;b', 'it''s');\n}\n"
                  "permutation x",
                  "session s @1\nstep x @2 s0: insert into t\n  values ('}', 'a;b', 'it''s');\n"
                  "permutation @6: x\n"},
        ValidCase{"StepWithoutSemicolon", "session s\nstep x { select 1 }\npermutation x",
                  "session s @1\nstep x @2 s0: select 1\npermutation @3: x\n"},
        // A permutation runs over several lines, with comments, and may repeat a step.
        ValidCase{"PermutationOverLinesWithRepeats",
                  "session s1\nstep a { select 1; }\nsession s2\nstep b { select 2; }\n"
                  "permutation a # first\n  b\n  a\n# done\n",
                  "session s1 @1\nsession s2 @3\nstep a @2 s0: select 1;\n"
                  "step b @4 s1: select 2;\npermutation @5: a b a\n"},
        ValidCase{"HashInsideBlockIsSql", "session s\nstep x { select '#'; }#c\npermutation x",
                  "session s @1\nstep x @2 s0: select '#';\npermutation @3: x\n"},
        // A block ends at the first '}' outside strings, identifiers, dollar bodies and
        // comments; an apostrophe in a comment or an identifier opens no string.
        ValidCase{"BraceInsideCommentsIdentifiersAndDollarBodies",
                  "setup { -- it's a comment }\n"
                  "  select \"}'\" from t; /* } ' */ select $$ } ' $$, $f$ $$ } $f$;\n"
                  "}\nsession s\nstep x { select 1 }\n",
                  "setup: -- it's a comment }\n  select \"}'\" from t;\n"
                  "setup: /* } ' */ select $$ } ' $$, $f$ $$ } $f$;\n"
                  "session s @4\nstep x @5 s0: select 1\npermutation @0: x\n"},
        // Session and step names are two name spaces; a quoted keyword is a name.
        ValidCase{"SessionAndStepOfTheSameNameAndQuotedKeyword",
                  "session s\nstep s { select 1; }\nsession \"step\"\nstep \"permutation\" { }\n"
                  "permutation s \"permutation\"\n",
                  "session s @1\nsession step @3\nstep s @2 s0: select 1;\n"
                  "step permutation @4 s1:\npermutation @5: s permutation\n"},
        // Without a permutation, every interleaving keeping each session's order, in
        // lexicographic order of the session numbers.
        ValidCase{"EveryInterleavingWhenNoPermutation",
                  "session a\nstep a1 { 1 }\nstep a2 { 2 }\nsession b\nstep b1 { 3 }\n"
                  "session c\n",
                  "session a @1\nsession b @4\nsession c @6\n"
                  "step a1 @2 s0: 1\nstep a2 @3 s0: 2\nstep b1 @5 s1: 3\n"
                  "permutation @0: a1 a2 b1\npermutation @0: a1 b1 a2\n"
                  "permutation @0: b1 a1 a2\n"},
        ValidCase{"SessionsWithoutStepsAndNoPermutation", "session a\n",
                  "session a @1\npermutation @0:\n"},
        // A marker list may follow white space, and a marker may use the name of a later entry.
        ValidCase{"MarkersWithSpacesAndLineBreaks",
                  "session s\nstep a { 1 }\nstep b { 2 }\n"
                  "permutation a\n  ( b notices 10 ,\n *\n) b\n",
                  "session s @1\nstep a @2 s0: 1\nstep b @3 s0: 2\n"
                  "permutation @4: a(b notices 10, *) b\n"},
        ValidCase{"TeardownOnlyAndSessionTeardownWithoutSetup",
                  "teardown { drop table t }\nsession s\nstep a { 1 }\nteardown { 2; 3 }\n"
                  "permutation a\n",
                  "teardown: drop table t\nsession s @2\n  teardown: 2;\n  teardown: 3\n"
                  "step a @3 s0: 1\npermutation @5: a\n"},
        // A long or hostile-looking name is fine as data; only messages cut and escape.
        ValidCase{"LineCountingWithCarriageReturns",
                  "session s\r\nstep a {\r\n 1\r\n}\r\nstep b { 2 }\r\npermutation b a\r\n",
                  "session s @1\nstep a @2 s0: 1\nstep b @5 s0: 2\npermutation @6: b a\n"}),
    [](const testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

// One row of the rejecting table: a text with the single message it must produce. Since the parser
// stops at the first problem, a text with several faults is judged by the earliest one it reports.
struct ErrorCase {
  const char* name;
  // An owning string, not a literal pointer, because some rows build their text at run time and
  // the NulByte row needs an explicit length: a plain literal would end at its NUL and the parser
  // would never see it.
  std::string text;
  int64_t line;
  std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ParseErrorTest : public testing::TestWithParam<ErrorCase> {};

// Looks at the status only and makes no claim about what the CaseFile holds after a failure.
TEST_P(ParseErrorTest, ReportsLineAndMessage) {
  CaseFile file;
  common::Status parsed = parse_case(GetParam().text, file);
  // Ends the test when a bad text is accepted, since there is then no error message worth
  // comparing.
  ASSERT_FALSE(parsed.ok());
  // An exact match, not a search for a fragment: the UnknownKeyword row must give "3: unknown
  // keyword 'sesion'". Rewording a message in the parser therefore means editing its rows here.
  EXPECT_EQ(parsed.message(), std::to_string(GetParam().line) + ": " + GetParam().message);
}

// The shared tail of the invalid-name messages. It begins with the colon because rows append it
// directly to the quoted name, as in "invalid name '1s'" followed by this text.
const std::string INVALID_NAME =
    ": a name is letters, digits and '_', not starting with a digit, or in double quotes";

// Several rows differ from a valid file in one detail, to pin which check answers: a repeated
// setup inside a session is an error, while repeated setups before the first session are accepted
// by the other table. Undefined names are reported at their own line, so 'y' on the second line of
// a permutation gives 4, not the 3 of the keyword. The last rows fix how input is quoted: 100
// letters are cut to 60 plus "...", and control bytes appear as escapes.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseErrorTest,
    testing::Values(
        ErrorCase{"UnknownKeyword", "session s\n\nsesion t\npermutation", 3,
                  "unknown keyword 'sesion'"},
        ErrorCase{"UnterminatedBlock", "setup { a; }\nsession s\nstep x {\n select 1;\n", 3,
                  "unterminated block: no '}' for this '{'"},
        ErrorCase{"UnterminatedStringInABlock",
                  "session s\nstep x {\n select 'a;\n }\npermutation x\n", 2,
                  "unterminated block: no '}' for this '{' (a string opened on line 3 is not "
                  "closed before the end of the file)"},
        // A setup missing its '}' is reported at its own '{', not at a later step.
        ErrorCase{"SetupMissingItsBrace",
                  "setup { create table t (a int);\nsession s\nstep x { select 1; }\n", 1,
                  "'{' on line 3 inside the block opened here: is this block's '}' missing?"},
        ErrorCase{"LastBlockMissingItsBrace", "session s\nstep x {\n select 1;\n\n", 2,
                  "unterminated block: no '}' for this '{'"},
        // A brace inside a string is SQL text; one outside is not.
        ErrorCase{"BareBraceInsideABlock", "session s\nstep x { select '{' }\nstep y {\n { }\n", 3,
                  "'{' on line 4 inside the block opened here: is this block's '}' missing?"},
        ErrorCase{"UnterminatedCommentInABlock", "session s\nstep x { /* x }\n", 2,
                  "unterminated block: no '}' for this '{' (a comment opened on line 2 is not "
                  "closed before the end of the file)"},
        ErrorCase{"UnterminatedDollarBody", "setup {\n\n select $t$ } \n", 1,
                  "unterminated block: no '}' for this '{' (a dollar-quoted body opened on line "
                  "3 is not closed before the end of the file)"},
        ErrorCase{"UnterminatedIdentifier", "setup { select \"a } ; \n", 1,
                  "unterminated block: no '}' for this '{' (a quoted identifier opened on line 1 "
                  "is not closed before the end of the file)"},
        ErrorCase{"StrayClosingBrace", "session s\n}\npermutation", 2,
                  "'}' without a matching '{'"},
        ErrorCase{"BlockWithoutKeyword", "session s\n{ select 1; }\npermutation", 2,
                  "a '{' block must follow 'setup', 'teardown' or 'step NAME'"},
        ErrorCase{"StepBeforeAnySession", "setup { a; }\nstep x { select 1; }\npermutation x", 2,
                  "step before any session"},
        ErrorCase{"DuplicateStep",
                  "session s\nstep x { select 1; }\nsession t\nstep x { select 2; }\npermutation",
                  4, "duplicate step name 'x' (first used on line 2)"},
        ErrorCase{"DuplicateSession", "session s\nsession s\npermutation", 2,
                  "duplicate session name 's' (first used on line 1)"},
        ErrorCase{"DuplicateQuotedAndPlainStep", "session s\nstep x { 1 }\nstep \"x\" { 2 }\n", 3,
                  "duplicate step name 'x' (first used on line 2)"},
        ErrorCase{"UndefinedStep", "session s\nstep x { select 1; }\npermutation x\n  y x\n", 4,
                  "undefined step 'y' in the permutation"},
        // Session names are not step names.
        ErrorCase{"SessionNameInAPermutation", "session s\nstep x { 1 }\npermutation x s\n", 3,
                  "undefined step 's' in the permutation"},
        ErrorCase{"EmptyFile", "", 1, "nothing to run: no session and no permutation"},
        ErrorCase{"OnlySetup", "setup { a }\n\n", 2,
                  "nothing to run: no session and no permutation"},
        ErrorCase{"SessionAfterPermutation", "session s\npermutation\nsession t\n", 3,
                  "'session' after a permutation; permutations come last"},
        ErrorCase{"TeardownAfterPermutation", "session s\npermutation\nteardown { }\n", 3,
                  "'teardown' after a permutation; permutations come last"},
        ErrorCase{"SetupAfterTeardown", "teardown { a }\nsetup { b }\nsession s\n", 2,
                  "setup after the teardown block (line 1); setup blocks come before it"},
        ErrorCase{"RepeatedTeardown", "teardown { a }\n\nteardown { b }\nsession s\n", 3,
                  "repeated teardown; a case has at most one (first on line 1)"},
        ErrorCase{"RepeatedSessionSetup", "session s\nsetup { a }\nsetup { b }\n", 3,
                  "repeated setup of session 's' (first on line 2)"},
        ErrorCase{"SessionSetupAfterItsSteps", "session s\nstep x { 1 }\nsetup { a }\n", 3,
                  "setup after the steps of session 's'; a session's setup comes before its "
                  "steps"},
        ErrorCase{"StepAfterSessionTeardown",
                  "session s\nstep x { 1 }\nteardown { a }\nstep y { 2 }\n", 4,
                  "step after the teardown of session 's' (line 3); a session's teardown comes "
                  "after its steps"},
        ErrorCase{"SecondSessionTeardown",
                  "session s\nstep x { 1 }\nteardown { a }\nteardown { b }\n", 4,
                  "'teardown' after the teardown of session 's' (line 3); its teardown comes "
                  "last"},
        ErrorCase{"NameStartingWithDigit", "session 1s\npermutation", 1,
                  "invalid name '1s'" + INVALID_NAME},
        ErrorCase{"NameWithOtherCharacter", "session s\nstep a-b { select 1; }\npermutation", 2,
                  "invalid name 'a-b'" + INVALID_NAME},
        ErrorCase{"KeywordAsName", "session step\npermutation", 1,
                  "'step' is a keyword, not a name"},
        ErrorCase{"NoticesAsName", "session notices\n", 1, "'notices' is a keyword, not a name"},
        ErrorCase{"EmptyQuotedName", "session \"\"\n", 1, "empty quoted name"},
        ErrorCase{"UnterminatedQuotedName", "session s\nstep \"a\n\" { 1 }\n", 2,
                  "unterminated quoted name: no closing '\"' on its line"},
        ErrorCase{"SessionWithoutName", "session\n{ x }", 1,
                  "expected a session name after 'session', found a '{' block"},
        ErrorCase{"StepWithoutBlock", "session s\nstep x\nstep y { select 1; }", 2,
                  "expected '{' after step 'x'"},
        ErrorCase{"SetupWithoutBlock", "setup create table t (a int);", 1,
                  "expected '{' after 'setup'"},
        ErrorCase{"QuotedNameWhereAKeywordBelongs", "session s\n\"step\" x { 1 }\n", 2,
                  "unexpected quoted name 'step' where a keyword belongs"},
        ErrorCase{"EmptyMarkerList", "session s\nstep a { 1 }\npermutation a()\n", 3,
                  "empty marker list '()' of step 'a'"},
        ErrorCase{"MarkerOfUnknownStep", "session s\nstep a { 1 }\npermutation a\n(b)\n", 4,
                  "undefined step 'b' in the markers of step 'a'"},
        ErrorCase{"UnclosedMarkerList", "session s\nstep a { 1 }\npermutation a(a\n", 3,
                  "expected ',' or ')' in the markers of step 'a' (opened on line 3), found the "
                  "end of the file"},
        ErrorCase{"MarkerListBeforeAnyStep", "session s\nstep a { 1 }\npermutation (a) a\n", 3,
                  "'(' without a step name before it in the permutation"},
        ErrorCase{"NoticesWithoutCount", "session s\nstep a { 1 }\npermutation a(a notices)\n", 3,
                  "expected a count of at most 18 digits after 'notices', found ')'"},
        ErrorCase{"NoticesOutsideMarkers", "session s\nstep a { 1 }\npermutation a notices 1\n", 3,
                  "unexpected 'notices' in the permutation"},
        ErrorCase{"CommaInPermutation", "session s\nstep a { 1 }\npermutation a, a\n", 3,
                  "unexpected ',' in the permutation"},
        ErrorCase{"NulByte", std::string("session s\nstep a { sel\0ect 1 }\n", 29), 2,
                  "a NUL byte in the file; a case file is text"},
        // 17 sessions of one step each: 17! interleavings.
        ErrorCase{"TooManyInterleavings",
                  [] {
                    std::string text;
                    // Names carry the index because session names and step names must each be
                    // unique within a file. Each round adds two lines, so the text has 34 lines
                    // and the error is expected on the last. Nine sessions would already pass the
                    // limit, as 9! is 362,880 and 8! only 40,320; with 17 the count is about 3.6 *
                    // 10^14, far too many to generate before refusing.
                    for (int i = 0; i < 17; ++i) {
                      text += "session s" + std::to_string(i) + "\nstep a" + std::to_string(i) +
                              " { " + std::to_string(i) + " }\n";
                    }
                    return text;
                  }(),
                  34,
                  "no permutation given, and the steps have more than 100000 interleavings; "
                  "list the permutations to run"},
        // One session of one step and one of 99,999: 100,000 interleavings of 100,000 steps.
        ErrorCase{"InterleavingsTooLargeToHold",
                  [] {
                    // The single step of session a can stand in 100,000 places among the 99,999
                    // steps of b. That is exactly the allowed number of interleavings, so the
                    // earlier limit stays quiet and the total size is what fails: 100,000 *
                    // 100,000 = 10^10 steps against 4,000,000.
                    std::string text = "session a\nstep a { 1 }\nsession b\n";
                    for (int i = 0; i < 99999; ++i) text += "step b" + std::to_string(i) + " {}\n";
                    return text;
                  }(),
                  100002,
                  "no permutation given, and the steps' 100000 interleavings of 100000 steps "
                  "each hold more than 4000000 steps in all; list the permutations to run"},
        // One step of 1,000 statements named 4,001 times: 4,001,000 statements, in a 10 KB file.
        ErrorCase{"ListedPermutationsSendingTooMuch",
                  [] {
                    std::string text = "session s\nstep a {";
                    // Each " x;" is one statement, and the blank before the closing brace adds
                    // none, so the step has exactly 1,000.
                    for (int i = 0; i < 1000; ++i) text += " x;";
                    text += " }\npermutation";
                    for (int i = 0; i < 4001; ++i) text += " a";
                    return text + "\n";
                  }(),
                  3,
                  "the permutations send more than 4000000 statements in all; list fewer or "
                  "shorter steps"},
        // Two sessions with a step of 2,000,001 statements between them: 2 interleavings.
        ErrorCase{"InterleavingsSendingTooMuch",
                  [] {
                    std::string text = "session s\nstep a {";
                    // Step a alone would send 2,000,000 statements in each of the two
                    // interleavings, exactly the limit. The one statement of step b makes it 2 *
                    // 2,000,001 = 4,000,002, just above it, while the number of interleavings and
                    // the steps they hold stay tiny.
                    for (int i = 0; i < 2000000; ++i) text += " x;";
                    return text + " }\nsession t\nstep b { y }\n";
                  }(),
                  4,
                  "the permutations send more than 4000000 statements in all; list fewer or "
                  "shorter steps"},
        // Quoted input in messages is cut and its control bytes are escaped.
        ErrorCase{"LongWordIsCutInTheMessage", "session s\n" + std::string(100, 'w') + "\n", 2,
                  "unknown keyword '" + std::string(60, 'w') + "...'"},
        ErrorCase{"ControlBytesAreEscapedInTheMessage", "session s\nx\x1b[2J\x7f\\\n", 2,
                  "unknown keyword 'x\\x1b[2J\\x7f\\\\'"},
        ErrorCase{"QuotedNameWithLineBreakCharactersIsEscaped",
                  "session s\nstep a { 1 }\npermutation \"a\tb\r\"\n", 3,
                  "undefined step 'a\\tb\\r' in the permutation"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace conctest

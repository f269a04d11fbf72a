#include "conctest/sql_statements.h"

#include <gtest/gtest.h>

#include <ostream>

namespace conctest {

namespace {

struct SplitCase {
  const char* name;
  const char* text;
  std::vector<std::string> statements;
};

// Shown by the test runner in place of the case's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitStatementsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStatementsTest, SplitsAtSemicolonsOutsideQuotesCommentsAndTriggerBodies) {
  EXPECT_EQ(split_statements(GetParam().text), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitStatementsTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyWhiteSpace", " \n\t ", {}},
        SplitCase{"TwoStatements",
                  " create table t (a int);\n insert into t values (1); ",
                  {"create table t (a int);", "insert into t values (1);"}},
        // Empty statements are dropped; a statement keeps inner white space before its ';'.
        SplitCase{"EmptyStatementsDropped", ";; a ; ;\n;b;", {"a ;", "b;"}},
        // A ';' inside a string, also after a doubled quote, does not split.
        SplitCase{"SemicolonInString",
                  "insert into t values ('x;y'); insert into t values ('it''s;');",
                  {"insert into t values ('x;y');", "insert into t values ('it''s;');"}},
        // Text after the last ';' is a statement without one.
        SplitCase{"TextAfterLastSemicolon", "a; select 1 ", {"a;", "select 1"}},
        SplitCase{"LineBreakInside", "update t\n  set a = 2;", {"update t\n  set a = 2;"}},
        // Comments are kept, also before a statement's first word; an apostrophe or ';' in a
        // comment or a quoted identifier is text.
        SplitCase{"CommentsKept",
                  "-- it's; here\nselect 1; /* a;b' */ select 2 -- last;\n",
                  {"-- it's; here\nselect 1;", "/* a;b' */ select 2 -- last;"}},
        SplitCase{"QuotedIdentifier",
                  "select \"a;'\" from t; select 2;",
                  {"select \"a;'\" from t;", "select 2;"}},
        // Pieces of only white space and comments are dropped, also after the last ';'.
        SplitCase{"CommentOnlyPiecesDropped",
                  "select 1; -- done\n /* really */ ; \n-- end",
                  {"select 1;"}},
        SplitCase{"OnlyComments", "/* only */ -- comments\n", {}},
        // Dollar bodies, with or without a tag, hold ';' and quotes; a tag may not start with a
        // digit, and a '$' inside a word opens nothing.
        SplitCase{
            "DollarBody",
            "create function f() returns int as $$ begin; return 'x; end $$; select $1;",
            {"create function f() returns int as $$ begin; return 'x; end $$;", "select $1;"}},
        SplitCase{"DollarTags",
                  "select $fn$ a $$ ; $fn$; select a$b; c$x$;",
                  {"select $fn$ a $$ ; $fn$;", "select a$b;", "c$x$;"}},
        // A trigger's body, BEGIN to its END, is one statement; CASE ... END nests in it.
        SplitCase{"TriggerBody",
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
                  "  update u set n = CASE WHEN new.a > 0 THEN 1 ELSE 0 END;\n"
                  "  insert into v values ('END;');\nEND; select 1;",
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
                   "  update u set n = CASE WHEN new.a > 0 THEN 1 ELSE 0 END;\n"
                   "  insert into v values ('END;');\nEND;",
                   "select 1;"}},
        SplitCase{"TempTrigger",
                  "create temp trigger a before delete on t begin select 1; end; x;",
                  {"create temp trigger a before delete on t begin select 1; end;", "x;"}},
        SplitCase{"TemporaryTriggerWithoutSemicolon",
                  "Create Temporary Trigger a after update on t begin select 1; select 2; End",
                  {"Create Temporary Trigger a after update on t begin select 1; select 2; End"}},
        // BEGIN and END of anything else split as usual.
        SplitCase{"BeginAndEndOfTransactions",
                  "begin; select case when 1 then 2 end; end;",
                  {"begin;", "select case when 1 then 2 end;", "end;"}},
        SplitCase{"TriggerInATableName",
                  "create table trigger_log (a int); begin; x; end;",
                  {"create table trigger_log (a int);", "begin;", "x;", "end;"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct SpanCase {
  const char* name;
  const char* text;
  size_t pos;
  SqlQuoteKind kind;
  size_t end;
  bool closed;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << '"' << c.text << "\" at " << c.pos; }

class SqlSpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(SqlSpanTest, FindsWhereAQuotedConstructOrCommentEnds) {
  SqlSpan span = sql_span_at(GetParam().text, GetParam().pos);
  EXPECT_EQ(span.kind, GetParam().kind);
  EXPECT_EQ(span.end, GetParam().end);
  EXPECT_EQ(span.closed, GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SqlSpanTest,
    testing::Values(
        SpanCase{"StringWithDoubledQuote", "a'b''c'd", 1, SqlQuoteKind::STRING, 7, true},
        SpanCase{"UnterminatedString", "'open", 0, SqlQuoteKind::STRING, 5, false},
        SpanCase{"QuotedIdentifier", "\"x\"\"y\" z", 0, SqlQuoteKind::IDENTIFIER, 6, true},
        SpanCase{"LineComment", "-- c\nx", 0, SqlQuoteKind::LINE_COMMENT, 5, true},
        SpanCase{"LineCommentToTheEnd", "-- to the end", 0, SqlQuoteKind::LINE_COMMENT, 13, true},
        SpanCase{"NestedBlockComment", "/* a /* b */ c */", 0, SqlQuoteKind::BLOCK_COMMENT, 12,
                 true},
        SpanCase{"UnterminatedBlockComment", "/* open", 0, SqlQuoteKind::BLOCK_COMMENT, 7, false},
        SpanCase{"TaggedDollarBody", "$t$ $ $$ $t$!", 0, SqlQuoteKind::DOLLAR_BODY, 12, true},
        SpanCase{"UnterminatedDollarBody", "$$ x", 0, SqlQuoteKind::DOLLAR_BODY, 4, false},
        SpanCase{"ParameterIsNoDollarBody", "$1 + $2", 0, SqlQuoteKind::NONE, 1, true},
        SpanCase{"DollarInsideAWord", "a$$b$$", 1, SqlQuoteKind::NONE, 2, true},
        SpanCase{"MinusAlone", "- -", 0, SqlQuoteKind::NONE, 1, true},
        SpanCase{"PlainWord", "x", 0, SqlQuoteKind::NONE, 1, true}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

TEST(TrimWhiteSpaceTest, TrimsBothEndsOnly) {
  EXPECT_EQ(trim_white_space(" \r\n a b \t\n"), "a b");
  EXPECT_EQ(trim_white_space("  "), "");
}

}  // namespace

}  // namespace conctest

// The pieces of the blocked probe that need no server: reading its answers and filling it in.

#include "conctest/blocked_probe.h"

#include <gtest/gtest.h>

namespace conctest {

namespace {

// The rows cover a column heading before the answer, mixed case, a CR LF ending and doubled line
// feeds. In "t\nmaybe\n" the first line alone would mean blocked; UNCLEAR shows that earlier lines
// do not count.
TEST(BlockedProbeTest, TheLastLineOfTheReplyIsTheAnswer) {
  struct Case {
    const char* reply;
    ProbeAnswer answer;
  };
  for (const Case& c : {Case{"t\n", ProbeAnswer::BLOCKED},
                        Case{"pg_isolation_test_session_is_blocked\nt\n", ProbeAnswer::BLOCKED},
                        Case{"blocked\nTRUE\n", ProbeAnswer::BLOCKED},
                        Case{"Yes", ProbeAnswer::BLOCKED},
                        Case{"1\r\n", ProbeAnswer::BLOCKED},
                        Case{"x\nf\n", ProbeAnswer::NOT_BLOCKED},
                        Case{"False\n", ProbeAnswer::NOT_BLOCKED},
                        Case{"0\n\n", ProbeAnswer::NOT_BLOCKED},
                        Case{"no\n", ProbeAnswer::NOT_BLOCKED},
                        Case{"t\nmaybe\n", ProbeAnswer::UNCLEAR},
                        Case{"ERROR: no such function\n", ProbeAnswer::UNCLEAR},
                        Case{"", ProbeAnswer::UNCLEAR}}) {
    EXPECT_EQ(read_probe_answer(c.reply), c.answer) << c.reply;
  }
}

// A reply without a line feed is its own last line, "a\nb\n\n" skips both trailing line feeds to
// give "b", and replies with no text at all give the empty string.
TEST(BlockedProbeTest, LastReplyLine) {
  EXPECT_EQ(last_reply_line("pg_backend_pid\n4242\n"), "4242");
  EXPECT_EQ(last_reply_line("4242"), "4242");
  EXPECT_EQ(last_reply_line("a\nb\n\n"), "b");
  EXPECT_EQ(last_reply_line("\n"), "");
  EXPECT_EQ(last_reply_line(""), "");
}

// {id} occurs twice in the first statement and both places are filled. The last one holds near
// misses, "{idx}" and "{i}d", which must come through unchanged, braces included.
TEST(BlockedProbeTest, FillReplacesEveryPlaceholder) {
  EXPECT_EQ(fill_probe("select f({id}, array[{ids}]) -- {id}", "7", {"5", "7", "9"}),
            "select f(7, array[5,7,9]) -- 7");
  EXPECT_EQ(fill_probe("blocked {id}", "s-1", {"s-1"}), "blocked s-1");
  EXPECT_EQ(fill_probe("{idx} {i}d", "7", {"7"}), "{idx} {i}d");
}

// Accepted ids use letters, digits and the four permitted marks.
TEST(BlockedProbeTest, OnlyPlainIdsMayStandInAStatement) {
  for (const char* good : {"4242", "conn_7", "a.b:c-d", "X"}) {
    EXPECT_TRUE(usable_session_id(good)) << good;
  }
  // Each of these breaks one rule or more: no characters, or a space, quote, tab, parenthesis or
  // semicolon. The last consists of digits only and fails by its length alone, 65 characters
  // against the limit of 64.
  for (const char* bad : {"", "1); drop table t; --", "a b", "it's", "x\ty",
                          "12345678901234567890123456789012345678901234567890123456789012345"}) {
    EXPECT_FALSE(usable_session_id(bad)) << bad;
  }
}

// Compares text only, without a server; the second statement is checked after filling, so a
// misspelt placeholder in the preset would show up as unreplaced text.
TEST(BlockedProbeTest, ThePostgresPresetNamesBothStatements) {
  BlockedProbeStatements preset = postgres_blocked_probe();
  EXPECT_EQ(preset.session_id, "select pg_backend_pid()");
  EXPECT_EQ(fill_probe(preset.blocked, "11", {"10", "11"}),
            "select pg_isolation_test_session_is_blocked(11, array[10,11])");
}

}  // namespace

}  // namespace conctest

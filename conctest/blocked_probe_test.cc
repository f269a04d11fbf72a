// The blocked probe without a server: reading its answers, filling it in, and asking on the fake
// transport.

#include "conctest/blocked_probe.h"

#include <gtest/gtest.h>

#include "client/testing/fake_transport.h"

namespace conctest {

namespace {

// The whole last line is compared in lower case, so a header line above it is ignored and `maybe`
// under a `t` is unclear. The empty reply has an empty last line, which matches no word.
TEST(BlockedProbeTest, TheLastLineOfTheReplyIsTheAnswer) {
  struct Case {
    const char* reply;
    ProbeAnswer answer;
  };
  for (const Case& c :
       {Case{"t\n", ProbeAnswer::BLOCKED},
        Case{"pg_isolation_test_session_is_blocked\nt\n", ProbeAnswer::BLOCKED},
        Case{"blocked\nTRUE\n", ProbeAnswer::BLOCKED}, Case{"Yes", ProbeAnswer::BLOCKED},
        Case{"1\r\n", ProbeAnswer::BLOCKED}, Case{"x\nf\n", ProbeAnswer::NOT_BLOCKED},
        Case{"False\n", ProbeAnswer::NOT_BLOCKED}, Case{"0\n\n", ProbeAnswer::NOT_BLOCKED},
        Case{"no\n", ProbeAnswer::NOT_BLOCKED}, Case{"t\nmaybe\n", ProbeAnswer::UNCLEAR},
        Case{"ERROR: no such function\n", ProbeAnswer::UNCLEAR}, Case{"", ProbeAnswer::UNCLEAR}}) {
    EXPECT_EQ(read_probe_answer(c.reply), c.answer) << c.reply;
  }
}

TEST(BlockedProbeTest, LastReplyLine) {
  EXPECT_EQ(last_reply_line("pg_backend_pid\n4242\n"), "4242");
  EXPECT_EQ(last_reply_line("4242"), "4242");
  // The trailing line feeds are all dropped before the line is cut, so the blank line at the end
  // does not count as the last one.
  EXPECT_EQ(last_reply_line("a\nb\n\n"), "b");
  EXPECT_EQ(last_reply_line("\n"), "");
  EXPECT_EQ(last_reply_line(""), "");
}

TEST(BlockedProbeTest, FillReplacesEveryPlaceholder) {
  EXPECT_EQ(fill_probe("select f({id}, array[{ids}]) -- {id}", "7", {"5", "7", "9"}),
            "select f(7, array[5,7,9]) -- 7");
  EXPECT_EQ(fill_probe("blocked {id}", "s-1", {"s-1"}), "blocked s-1");
  // Neither `{idx}` nor `{i}d` is a placeholder: the match includes the closing brace, so a longer
  // name that starts alike is left as it is.
  EXPECT_EQ(fill_probe("{idx} {i}d", "7", {"7"}), "{idx} {i}d");
}

TEST(BlockedProbeTest, OnlyPlainIdsMayStandInAStatement) {
  for (const char* good : {"4242", "conn_7", "a.b:c-d", "X"}) {
    EXPECT_TRUE(usable_session_id(good)) << good;
  }
  // The last one has 65 characters, one more than an id may have; the others are empty or hold a
  // space, quote, tab or other character outside the permitted set.
  for (const char* bad : {"", "1); drop table t; --", "a b", "it's", "x\ty",
                          "12345678901234567890123456789012345678901234567890123456789012345"}) {
    EXPECT_FALSE(usable_session_id(bad)) << bad;
  }
}

TEST(BlockedProbeTest, ThePostgresPresetNamesBothStatements) {
  BlockedProbeStatements preset = postgres_blocked_probe();
  EXPECT_EQ(preset.session_id, "select pg_backend_pid()");
  EXPECT_EQ(fill_probe(preset.blocked, "11", {"10", "11"}),
            "select pg_isolation_test_session_is_blocked(11, array[10,11])");
}

// Each case gives the fake transport one scripted behaviour for the statement that ask(1) must
// send. Index 1 picks id 8 from the ids 7 and 8, so the probe becomes `blocked? 8 of 7,8`, and the
// scripts are keyed by exactly that text.
TEST(BlockedProbeTest, AsksOnItsOwnConnectionAndSaysWhyWhenItCannotTell) {
  const std::string probe = "blocked? {id} of {ids}";
  struct Case {
    const char* name;
    dbclient::FakeScript script;
    bool ok;
    bool blocked;
    std::string failure;
  };
  auto answering = [](const char* reply) {
    dbclient::FakeScript script;
    script.replies["blocked? 8 of 7,8"] = reply;
    return script;
  };
  dbclient::FakeScript silent;
  silent.silent.insert("blocked? 8 of 7,8");
  dbclient::FakeScript closing;
  closing.closes.insert("blocked? 8 of 7,8");
  const Case cases[] = {
      {"blocked", answering("is_blocked\nt\n"), true, true, ""},
      {"not blocked", answering("is_blocked\nf\n"), true, false, ""},
      {"neither", answering("ERROR: no such function\n"), false, false,
       "its reply 'ERROR: no such function' is neither true nor false"},
      {"no reply", silent, false, false, "no reply within 300 ms"},
      {"closed", closing, false, false, "connection closed by the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the probe that keeps a reference to it, so that it is destroyed after the
    // probe.
    dbclient::FakeTransport transport(c.script);
    common::Result<int> monitor = transport.open({}, {});
    ASSERT_TRUE(monitor.ok());
    BlockedProbe asking(probe, {"7", "8"}, transport, *monitor, 300);
    common::Result<bool> blocked = asking.ask(1);
    EXPECT_EQ(transport.statements(1), std::vector<std::string>{"blocked? 8 of 7,8"});
    // Stops the test on a mismatch, because *blocked below may be read only when the result is ok.
    ASSERT_EQ(blocked.ok(), c.ok) << blocked.status().message();
    if (c.ok) {
      EXPECT_EQ(*blocked, c.blocked);
    } else {
      EXPECT_EQ(blocked.status().message(), c.failure);
    }
  }
}

}  // namespace

}  // namespace conctest

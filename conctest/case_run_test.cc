// The waiting run and its transcript, run in this process against the stand-in server.

#include "conctest/case_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conctest/run_observer.h"
#include "conctest/run_output.h"
#include "conctest/testing/case_spec.h"
#include "conctest/testing/lock_script.h"
#include "testserver/stand_in_server.h"

namespace conctest {

namespace {

using testserver::CloseRule;
using testserver::Hangup;
using testserver::ServerScript;
using testserver::TestServer;

class CaseRunTest : public testing::Test {
 protected:
  void TearDown() override {
    if (diagnostics_ != nullptr) std::fclose(diagnostics_);
    std::free(diagnostics_text_);
  }

  // Starts the server with script and runs file with -w wait_ms; the transcript goes to
  // transcript_, the diagnostics to diagnostics().
  int run(const CaseFile& file, const ServerScript& script, int64_t wait_ms,
          const BlockedProbeStatements& probe = {}, bool reorder = false) {
    EXPECT_TRUE(server_.start_unix(testserver::unique_socket_path("cr"), script).ok())
        << server_.error();
    diagnostics_ = open_memstream(&diagnostics_text_, &diagnostics_size_);
    CaseRunOptions options;
    options.server.unix_socket_path = server_.unix_path();
    options.wait_ms = wait_ms;
    options.diagnostics = diagnostics_;
    options.probe = probe;
    options.reorder_around_waits = reorder;
    return outcome(run_case_transcript(file, options, transcript_));
  }

  // The run's outcome, its failure's message kept in error_.
  int outcome(const RunResult& result) {
    EXPECT_EQ(result.status.ok(), result.outcome != RUN_FAILED) << result.status.message();
    error_ = result.status.message();
    return result.outcome;
  }

  std::string diagnostics() {
    std::fflush(diagnostics_);
    return std::string(diagnostics_text_, diagnostics_size_);
  }

  TestServer server_;
  std::string transcript_, error_;
  std::FILE* diagnostics_ = nullptr;
  char* diagnostics_text_ = nullptr;
  size_t diagnostics_size_ = 0;
};

TEST_F(CaseRunTest, TranscriptShowsEveryStatementWithItsReplyInRunOrder) {
  CaseFile file = make_case(
      {{"t1", {{"a", {"a1", "a2"}}, {"e", {}}}, {"t1 begin"}, {"t1 end"}}, {"t2", {{"b", {"b1"}}}}},
      {"a b e", "b a"}, {"create"}, {"drop"});
  ServerScript script;
  script.replies = {{"create", "OK\n"}, {"drop", "OK\n"},        {"a1", "A1\nrow\n"}, {"a2", "A2"},
                    {"b1", "B1\n"},     {"t1 begin", "BEGIN\n"}, {"t1 end", "END\n"}};
  EXPECT_EQ(run(file, script, 1000), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 2: a b e\n"
            "setup: create\nOK\n"
            "session t1 setup: t1 begin\nBEGIN\n"
            "step a: a1\nA1\nrow\n"
            "step a: a2\nA2\n\\ no line end\n"
            "step b: b1\nB1\n"
            "... step e has no statements\n"
            "session t1 teardown: t1 end\nEND\n"
            "teardown: drop\nOK\n"
            "\n"
            "permutation 2 of 2: b a\n"
            "setup: create\nOK\n"
            "session t1 setup: t1 begin\nBEGIN\n"
            "step b: b1\nB1\n"
            "step a: a1\nA1\nrow\n"
            "step a: a2\nA2\n\\ no line end\n"
            "session t1 teardown: t1 end\nEND\n"
            "teardown: drop\nOK\n");
  EXPECT_EQ(diagnostics(), "");
  // Connections per permutation: setup, t1, t2, teardown.
  EXPECT_EQ(server_.statements(2), (std::vector<std::string>{"t1 begin", "a1", "a2", "t1 end"}));
  EXPECT_EQ(server_.statements(4), (std::vector<std::string>{"drop"}));
  EXPECT_EQ(server_.connections_accepted(), 8);
}

// The final statements are the observer's (the judge's final reads): not in the transcript.
TEST_F(CaseRunTest, FinalStatementsComeAfterTheSessionsOnAConnectionOfTheirOwn) {
  CaseFile file = make_case({{"t1", {{"a", {"a1"}}}, {}, {"t1 end"}}}, {"a"}, {"create"}, {"drop"});
  ServerScript script;
  script.replies = {{"create", "OK\n"},  {"drop", "OK\n"},      {"a1", "A1\n"},
                    {"t1 end", "END\n"}, {"read", "v\n1\n2\n"}, {"count", "n\n2\n"}};
  EXPECT_TRUE(server_.start_unix(testserver::unique_socket_path("cr"), script).ok())
      << server_.error();
  // The observer hears the setup's and the final statements' replies, not the teardown's.
  struct Heard : RunObserver {
    std::vector<std::string> told;
    void setup_replied(const std::string& sql, bool answered, const std::string& reply) override {
      told.push_back("setup " + sql + (answered ? ": " + reply : " unanswered"));
    }
    void final_replied(const std::string& sql, bool answered, const std::string& reply) override {
      told.push_back("final " + sql + (answered ? ": " + reply : " unanswered"));
    }
  } heard;
  CaseRunOptions options;
  options.server.unix_socket_path = server_.unix_path();
  options.wait_ms = 1000;
  options.diagnostics = nullptr;
  options.final_sqls = {"read", "count"};
  options.observer = &heard;
  EXPECT_EQ(outcome(run_case_transcript(file, options, transcript_)), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: a\n"
            "setup: create\nOK\n"
            "step a: a1\nA1\n"
            "session t1 teardown: t1 end\nEND\n"
            "teardown: drop\nOK\n");
  EXPECT_EQ(heard.told, (std::vector<std::string>{"setup create: OK\n", "final read: v\n1\n2\n",
                                                  "final count: n\n2\n"}));
  // Connections: setup, t1, final, teardown.
  EXPECT_EQ(server_.statements(3), (std::vector<std::string>{"read", "count"}));
  EXPECT_EQ(server_.connections_accepted(), 4);
}

TEST_F(CaseRunTest, ASecondLockerWaitsAndCompletesRightAfterTheStepThatReleases) {
  CaseFile file = make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1c", {"s1 commit"}}}},
                             {"s2", {{"s2a", {"s2 take a"}}, {"s2c", {"s2 commit"}}}}},
                            {"s1a s2a s1c s2c"});
  EXPECT_EQ(run(file, lock_script(), 300), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: s1a s2a s1c s2c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n"
            "... step s2a waiting\n"
            "step s1c: s1 commit\ns1 committed\n"
            "... step s2a completed\ns2 has a\n"
            "step s2c: s2 commit\ns2 committed\n");
}

TEST_F(CaseRunTest, ASlowReplyWithinTheWaitIsNotMarkedWaiting) {
  CaseFile file = make_case({{"s1", {{"s1a", {"x"}}, {"s1b", {"y"}}}}}, {"s1a s1b"});
  ServerScript script;
  script.reply_delay_ms = 100;
  script.replies = {{"x", "X\n"}, {"y", "Y\n"}};
  EXPECT_EQ(run(file, script, 2000), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, "permutation 1 of 1: s1a s1b\nstep s1a: x\nX\nstep s1b: y\nY\n");
}

// The stand-in's lock mode with its probe statements: "session id" and "blocked N ...".
ServerScript probed_lock_script() {
  ServerScript script = lock_script();
  script.session_id_query = "session id";
  script.blocked_query_prefix = "blocked ";
  return script;
}
const BlockedProbeStatements STAND_IN_PROBE{"session id", "blocked {id} of {ids}"};

// s1 holds a; s2 asks for it, and its grant is answered 150 ms after s1's commit frees it.
CaseFile released_case() {
  return make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1c", {"s1 commit"}}}},
                    {"s2", {{"s2a", {"s2 take a"}}}},
                    {"s3", {{"s3a", {"s3 note"}}}}},
                   {"s1a s2a s1c s3a"});
}
const char* const RELEASED_TRANSCRIPT =
    "permutation 1 of 1: s1a s2a s1c s3a\n"
    "step s1a: s1 take a\ns1 has a\n"
    "step s2a: s2 take a\n"
    "... step s2a waiting\n"
    "step s1c: s1 commit\ns1 committed\n"
    "... step s2a completed\ns2 has a\n"
    "step s3a: s3 note\ns3 noted\n";

// After a step completes, a step it released finishes before the next step is sent, though its
// reply comes long after its own wait ran out: by the time rule, and by the probe.
TEST_F(CaseRunTest, AReleasedStepCompletesBeforeTheNextStepIsSent) {
  ServerScript script = probed_lock_script();
  script.replies["s3 note"] = "s3 noted\n";
  script.reply_delays_ms["s2 take a"] = 150;
  EXPECT_EQ(run(released_case(), script, 250), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, RELEASED_TRANSCRIPT);
}

TEST_F(CaseRunTest, AReleasedStepCompletesBeforeTheNextStepIsSentWithTheProbe) {
  ServerScript script = probed_lock_script();
  script.replies["s3 note"] = "s3 noted\n";
  script.reply_delays_ms["s2 take a"] = 150;
  EXPECT_EQ(run(released_case(), script, 50, STAND_IN_PROBE), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, RELEASED_TRANSCRIPT);
  EXPECT_EQ(diagnostics(), "");
  // Each session learns its id first, on its own connection; the probes go on a monitor
  // connection of their own (the fifth: setup, s1, s2, s3, monitor), naming every session.
  EXPECT_EQ(server_.statements(2),
            (std::vector<std::string>{"session id", "s1 take a", "s1 commit"}));
  // (A slow reply to s1a may have been asked about first.)
  std::vector<std::string> probes = server_.statements(5);
  EXPECT_NE(std::find(probes.begin(), probes.end(), "blocked 3 of 2,3,4"), probes.end());
}

// With the probe, a step waits exactly when the server says its session is blocked: a slow reply
// far beyond MS is awaited, and a lock wait is marked at once though MS is long.
TEST_F(CaseRunTest, WithTheProbeOnlyABlockedStepWaits) {
  CaseFile file =
      make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1slow", {"slow"}}, {"s1c", {"s1 commit"}}}},
                 {"s2", {{"s2a", {"s2 take a"}}, {"s2c", {"s2 commit"}}}}},
                {"s1a s1slow s2a s1c s2c"});
  ServerScript script = probed_lock_script();
  script.replies["slow"] = "done slowly\n";
  script.reply_delays_ms["slow"] = 200;
  const char* expected =
      "permutation 1 of 1: s1a s1slow s2a s1c s2c\n"
      "step s1a: s1 take a\ns1 has a\n"
      "step s1slow: slow\ndone slowly\n"
      "step s2a: s2 take a\n"
      "... step s2a waiting\n"
      "step s1c: s1 commit\ns1 committed\n"
      "... step s2a completed\ns2 has a\n"
      "step s2c: s2 commit\ns2 committed\n";
  EXPECT_EQ(run(file, script, 20, STAND_IN_PROBE), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, expected);
}

// s2's take waits for s1's lock, and s2's commit is next: nothing but s1's commit, which comes
// later, can free it.
CaseFile stuck_case() {
  return make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1c", {"s1 commit"}}}},
                    {"s2", {{"s2a", {"s2 take a"}}, {"s2c", {"s2 commit"}}}}},
                   {"s1a s2a s2c s1c"});
}

// With the probe such a permutation is not runnable, said at once rather than after the give-up
// limit (without it the run waits out that limit).
TEST_F(CaseRunTest, WithTheProbeAPermutationThatCannotRunIsSaidAtOnce) {
  EXPECT_EQ(run(stuck_case(), probed_lock_script(), 1000, STAND_IN_PROBE), RUN_INCOMPLETE)
      << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: s1a s2a s2c s1c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n"
            "... step s2a waiting\n"
            "... step s2a not runnable\n"
            "... step s2c not run\n"
            "... step s1c not run\n");
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: not runnable: step s2a waits on a lock while its session's "
            "next step is due\n");
}

// When another session waits too, the server may be about to break a deadlock: the run waits as
// it does without the probe (this stand-in breaks none, so the steps are given up at the limit).
TEST_F(CaseRunTest, WithTheProbeTwoWaitingSessionsAreAwaited) {
  CaseFile file = make_case(
      {{"s1", {{"s1a", {"s1 take a"}}, {"s1b", {"s1 take b"}}, {"s1c", {"s1 commit"}}}},
       {"s2", {{"s2b", {"s2 take b"}}, {"s2a", {"s2 take a"}}, {"s2c", {"s2 commit"}}}}},
      {"s1a s2b s1b s2a s1c s2c"});
  EXPECT_EQ(run(file, probed_lock_script(), 50, STAND_IN_PROBE), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(diagnostics().find("not runnable"), std::string::npos) << diagnostics();
  EXPECT_NE(diagnostics().find("conctest: permutation 1: gave up waiting for s1b, s2a after "),
            std::string::npos)
      << diagnostics();
}

// Put off: with reorder_around_waits the commit of the waiting session waits its turn, the other
// session's commit goes first and frees the lock, and the step lines show the order run.
const char* const PUT_OFF_TRANSCRIPT =
    "permutation 1 of 1: s1a s2a s2c s1c\n"
    "step s1a: s1 take a\ns1 has a\n"
    "step s2a: s2 take a\n"
    "... step s2a waiting\n"
    "step s1c: s1 commit\ns1 committed\n"
    "... step s2a completed\ns2 has a\n"
    "step s2c: s2 commit\ns2 committed\n";

TEST_F(CaseRunTest, AStepWhoseSessionWaitsIsPutOffWhenAsked) {
  EXPECT_EQ(run(stuck_case(), probed_lock_script(), 50, STAND_IN_PROBE, true), RUN_COMPLETE)
      << error_;
  EXPECT_EQ(transcript_, PUT_OFF_TRANSCRIPT);
  EXPECT_EQ(diagnostics(), "");
}

TEST_F(CaseRunTest, AStepWhoseSessionWaitsIsPutOffByTimeToo) {
  EXPECT_EQ(run(stuck_case(), probed_lock_script(), 250, {}, true), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, PUT_OFF_TRANSCRIPT);
  EXPECT_EQ(diagnostics(), "");
}

// Without the probe the same slow step is taken for a waiting one: what the probe mends.
TEST_F(CaseRunTest, WithoutTheProbeASlowStepIsMarkedWaiting) {
  CaseFile file = make_case({{"s1", {{"s1slow", {"slow"}}}}}, {"s1slow"});
  ServerScript script;
  script.replies["slow"] = "done slowly\n";
  script.reply_delays_ms["slow"] = 200;
  EXPECT_EQ(run(file, script, 20), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: s1slow\nstep s1slow: slow\n... step s1slow waiting\n"
            "... step s1slow completed\ndone slowly\n");
}

// A probe whose answer is neither true nor false is reported once; the time rule takes over.
TEST_F(CaseRunTest, AProbeThatCannotBeReadFallsBackToTheTimeRule) {
  ServerScript script = probed_lock_script();
  script.replies["what"] = "perhaps\n";
  EXPECT_EQ(run(released_case(), script, 250, {"session id", "what"}), RUN_INCOMPLETE) << error_;
  EXPECT_NE(transcript_.find("... step s2a waiting\n"), std::string::npos) << transcript_;
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: the blocked probe failed (its reply 'perhaps' is neither "
            "true nor false); waiting steps are judged by time from here on\n");
}

TEST_F(CaseRunTest, ASessionIdThatCannotStandInAStatementEndsTheRun) {
  ServerScript script = probed_lock_script();
  script.replies["bad id"] = "id\n1; drop table t\n";
  EXPECT_EQ(run(released_case(), script, 250, {"bad id", "blocked {id}"}), RUN_FAILED);
  EXPECT_EQ(error_,
            "conctest: session s1: cannot learn its id: the reply's last line '1; drop table t' "
            "is not 1 to 64 letters, digits, '_', '.', ':' or '-'");
}

// A step of a waiting step's session first waits for it: s2's second statement of the step goes
// out when its first is answered, and s2b only after s2a has completed.
TEST_F(CaseRunTest, AWaitingStepsSessionWaitsForItAndItsFurtherStatementsFollowItsReply) {
  CaseFile file = make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1c", {"s1 commit"}}}},
                             {"s2", {{"s2a", {"s2 take a", "s2 take b"}}, {"s2c", {"s2 commit"}}}},
                             {"s3", {{"s3a", {"s3 take b"}}, {"s3c", {"s3 commit"}}}}},
                            {"s1a s2a s1c s3a s2c s3c"});
  EXPECT_EQ(run(file, lock_script(), 300), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: s1a s2a s1c s3a s2c s3c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n"
            "... step s2a waiting\n"
            "step s1c: s1 commit\ns1 committed\n"
            "... step s2a completed\ns2 has a\n"
            "step s2a: s2 take b\ns2 has b\n"
            "step s3a: s3 take b\n"
            "... step s3a waiting\n"
            "step s2c: s2 commit\ns2 committed\n"
            "... step s3a completed\ns3 has b\n"
            "step s3c: s3 commit\ns3 committed\n");
}

// s1 holds a and b; its commit frees s2 (waiting for a) and s3 (waiting for b) at once.
struct MarkerCase {
  const char* name;
  const char* permutation;
  const char* after_commit;  // the transcript from s1c's statement line on
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class CaseRunMarkerTest : public CaseRunTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(CaseRunMarkerTest, MarkersFixTheReportOrder) {
  CaseFile file =
      make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1b", {"s1 take b"}}, {"s1c", {"s1 commit"}}}},
                 {"s2", {{"s2a", {"s2 take a"}}}},
                 {"s3", {{"s3b", {"s3 take b"}}}}},
                {GetParam().permutation});
  EXPECT_EQ(run(file, lock_script(), 300), RUN_COMPLETE) << error_;
  std::string head = std::string("permutation 1 of 1: ") + GetParam().permutation + "\n" +
                     "step s1a: s1 take a\ns1 has a\n"
                     "step s1b: s1 take b\ns1 has b\n"
                     "step s2a: s2 take a\n... step s2a waiting\n"
                     "step s3b: s3 take b\n... step s3b waiting\n";
  EXPECT_EQ(transcript_, head + GetParam().after_commit);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, CaseRunMarkerTest,
    testing::Values(MarkerCase{"NoneInSendOrder", "s1a s1b s2a s3b s1c",
                               "step s1c: s1 commit\ns1 committed\n"
                               "... step s2a completed\ns2 has a\n"
                               "... step s3b completed\ns3 has b\n"},
                    MarkerCase{"NamedStepFirst", "s1a s1b s2a(s3b) s3b s1c",
                               "step s1c: s1 commit\ns1 committed\n"
                               "... step s3b completed\ns3 has b\n"
                               "... step s2a completed\ns2 has a\n"},
                    MarkerCase{"AnySessionAfterTheOthers", "s1a s1b s2a s3b s1c(*)",
                               "step s1c: s1 commit\n... step s1c waiting\n"
                               "... step s2a completed\ns2 has a\n"
                               "... step s3b completed\ns3 has b\n"
                               "... step s1c completed\ns1 committed\n"},
                    MarkerCase{"ALaterStep", "s1a s1b s2a s3b s1c(s3b)",
                               "step s1c: s1 commit\n... step s1c waiting\n"
                               "... step s2a completed\ns2 has a\n"
                               "... step s3b completed\ns3 has b\n"
                               "... step s1c completed\ns1 committed\n"}),
    [](const testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });

// The protocol carries no notices: "s3b notices 1" holds the report as "s3b" does.
TEST_F(CaseRunTest, ANoticesMarkerHoldsTheReportAsItsStepDoes) {
  CaseFile file =
      make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1b", {"s1 take b"}}, {"s1c", {"s1 commit"}}}},
                 {"s2", {{"s2a", {"s2 take a"}}}},
                 {"s3", {{"s3b", {"s3 take b"}}}}},
                {"s1a s1b s2a(s3b) s3b s1c"});
  file.permutations[0].entries[2].markers[0].notices = 1;
  EXPECT_EQ(run(file, lock_script(), 300), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: s1a s1b s2a(s3b notices 1) s3b s1c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s1b: s1 take b\ns1 has b\n"
            "step s2a: s2 take a\n... step s2a waiting\n"
            "step s3b: s3 take b\n... step s3b waiting\n"
            "step s1c: s1 commit\ns1 committed\n"
            "... step s3b completed\ns3 has b\n"
            "... step s2a completed\ns2 has a\n");
}

TEST_F(CaseRunTest, MarkersHaveNoEffectWithoutWaiting) {
  CaseFile file = make_case({{"s1", {{"a", {"x"}}}}, {"s2", {{"b", {"y"}}}}}, {"a(b) b"});
  ServerScript script;
  script.replies = {{"x", "X\n"}, {"y", "Y\n"}};
  EXPECT_EQ(run(file, script, -1), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, "permutation 1 of 1: a(b) b\nstep a: x\nX\nstep b: y\nY\n");
}

// The server ends session t2's connection at b1 (or, answering b0, closes it so that b1 cannot
// be sent): b1 is reported as ended by the server, t2's later step as skipped, and t1 goes on.
struct HangupCase {
  const char* name;
  CloseRule rule;
  const char* why;
};

void PrintTo(const HangupCase& c, std::ostream* os) { *os << c.name; }

class CaseRunHangupTest : public CaseRunTest, public testing::WithParamInterface<HangupCase> {};

TEST_P(CaseRunHangupTest, EndsTheSessionAndSkipsItsLaterSteps) {
  CaseFile file = make_case({{"t1", {{"a1", {"a1"}}, {"a2", {"a2"}}}},
                             {"t2", {{"b0", {"b0"}}, {"b1", {"b1"}}, {"b2", {"b2"}}}, {}, {"end"}}},
                            {"b0 a1 b1 a2 b2"});
  ServerScript script;
  script.replies = {{"a1", "A1\n"}, {"a2", "A2\n"}, {"b0", "B0\n"}, {"b1", "B1\n"}};
  script.closes = {GetParam().rule};
  EXPECT_EQ(run(file, script, 200), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: b0 a1 b1 a2 b2\n"
            "step b0: b0\nB0\n"
            "step a1: a1\nA1\n"
            "step b1: b1\n... step b1 ended by the server\n"
            "step a2: a2\nA2\n"
            "... step b2 skipped\n"
            "... session t2 teardown skipped\n");
  EXPECT_EQ(diagnostics(), std::string("conctest: permutation 1: step b1 ended by the server: ") +
                               GetParam().why + "\n");
  EXPECT_EQ(server_.statements(2), (std::vector<std::string>{"a1", "a2"}));
}

// Over a Unix-domain socket a send to a connection the server has closed fails at once; the
// server closes it before it reads a1, which comes after b0's reply.
INSTANTIATE_TEST_SUITE_P(
    Hangups, CaseRunHangupTest,
    testing::Values(
        HangupCase{"Closed", {3, 2, Hangup::INSTEAD_OF_REPLY}, "connection closed by the server"},
        HangupCase{"Reset", {3, 2, Hangup::RESET}, "receive failed: Connection reset by peer"},
        HangupCase{"SendAfterClose", {3, 1, Hangup::AFTER_REPLY}, "cannot send: Broken pipe"}),
    [](const testing::TestParamInfo<HangupCase>& info) { return info.param.name; });

TEST_F(CaseRunTest, ASetupThatTheServerEndsStopsAndIsReported) {
  CaseFile file = make_case({{"t1", {{"a", {"a"}}}}}, {"a"}, {"s1", "s2", "s3"});
  ServerScript script;
  script.replies = {{"s1", "ok\n"}, {"a", "A\n"}};
  script.closes = {{1, 2, Hangup::INSTEAD_OF_REPLY}};
  EXPECT_EQ(run(file, script, 100), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(transcript_,
            "permutation 1 of 1: a\n"
            "setup: s1\nok\n"
            "setup: s2\n... setup ended by the server\n"
            "step a: a\nA\n");
  EXPECT_EQ(server_.statements(1), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(
      diagnostics(),
      "conctest: permutation 1: setup ended by the server: connection closed by the server\n");
}

// A NUL byte in a reply is shown as \0 with the rest of it; the raw log keeps the bytes before it.
TEST_F(CaseRunTest, ANulInAReplyIsShownEscapedAndCutsOnlyTheRawLog) {
  CaseFile file = make_case({{"t1", {{"a", {"x"}}}}}, {"a"});
  ServerScript script;
  script.replies = {{"x", std::string("one\0two\n", 8)}};
  EXPECT_EQ(run(file, script, 100), RUN_COMPLETE) << error_;
  EXPECT_EQ(transcript_, "permutation 1 of 1: a\nstep a: x\none\\0two\n");
  std::string log;
  StringOutput output(log);
  CaseRunOptions options;
  options.server.unix_socket_path = server_.unix_path();
  options.wait_ms = 100;
  options.diagnostics = nullptr;
  EXPECT_EQ(outcome(run_case(file, options, RunReportForm::REPLY_LOG, output)), RUN_COMPLETE);
  EXPECT_EQ(log, "one");
}

// Runs in several threads at once, each with its own server, give each the transcript of a run
// alone.
TEST(CaseRunThreadsTest, RunsInSeveralThreadsAtOnceAsEachWouldAlone) {
  CaseFile file = make_case({{"s1", {{"s1a", {"s1 take a"}}, {"s1c", {"s1 commit"}}}},
                             {"s2", {{"s2a", {"s2 take a"}}, {"s2c", {"s2 commit"}}}}},
                            {"s1a s2a s1c s2c", "s2a s1a s2c s1c"});
  constexpr int THREADS = 4;
  TestServer servers[THREADS];
  std::string transcripts[THREADS], errors[THREADS];
  int statuses[THREADS];
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i) {
    ASSERT_TRUE(servers[i].start_unix(testserver::unique_socket_path("th"), lock_script()).ok());
    threads.emplace_back([&, i] {
      CaseRunOptions options;
      options.server.unix_socket_path = servers[i].unix_path();
      options.wait_ms = 300;
      options.diagnostics = nullptr;
      RunResult result = run_case_transcript(file, options, transcripts[i]);
      statuses[i] = result.outcome;
      errors[i] = result.status.message();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < THREADS; ++i) {
    EXPECT_EQ(statuses[i], RUN_COMPLETE) << errors[i];
    EXPECT_EQ(transcripts[i], transcripts[0]);
  }
  EXPECT_NE(transcripts[0].find("... step s1a waiting\n"), std::string::npos) << transcripts[0];
}

TEST_F(CaseRunTest, AConnectionThatCannotBeOpenedEndsTheRunWithItsReason) {
  CaseFile file = make_case({{"t1", {{"a", {"a"}}}}}, {"a"});
  CaseRunOptions options;
  options.server.unix_socket_path = "/nonexistent-dir/x.sock";
  options.wait_ms = 100;
  options.diagnostics = nullptr;
  EXPECT_EQ(outcome(run_case_transcript(file, options, transcript_)), RUN_FAILED);
  EXPECT_EQ(error_,
            "conctest: cannot connect to /nonexistent-dir/x.sock: No such file or directory");
  options.server.unix_socket_path = "";
  options.server.host = "no-such-host.invalid";
  EXPECT_EQ(outcome(run_case_transcript(file, options, transcript_)), RUN_FAILED);
  EXPECT_EQ(error_.rfind("conctest: cannot connect to no-such-host.invalid:8765: ", 0), 0u)
      << error_;
}

}  // namespace

}  // namespace conctest

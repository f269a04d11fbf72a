// The run engine on the fake transport: the give-up limit and the other time-outs pass on the fake
// clock, and the default run's rule for a lost reply, without sockets.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/testing/fake_transport.h"
#include "conctest/case_run.h"
#include "conctest/run_output.h"
#include "conctest/testing/case_spec.h"
#include "conctest/testing/lock_script.h"
#include "testserver/stand_in_server.h"

namespace conctest {

using dbclient::FakeScript;
using dbclient::FakeTransport;

namespace {

FakeScript fake_lock_script() { return with_lock_mode(FakeScript{}); }

class EngineTest : public testing::Test {
 protected:
  void TearDown() override { close_diagnostics(); }

  void close_diagnostics() {
    if (diagnostics_ != nullptr) std::fclose(diagnostics_);
    std::free(diagnostics_text_);
    diagnostics_ = nullptr;
    diagnostics_text_ = nullptr;
    diagnostics_size_ = 0;
  }

  // Runs file with -w wait_ms on a fake server with script, in form; the report goes to report_,
  // the diagnostics to diagnostics(), and elapsed_ms_ is the time that passed on the fake clock.
  int run(const CaseFile& file, const FakeScript& script, int64_t wait_ms,
          RunReportForm form = RunReportForm::TRANSCRIPT,
          LostReply lost_reply = LostReply::ENDS_SESSION) {
    transport_ = std::make_unique<FakeTransport>(script);
    close_diagnostics();
    report_.clear();
    diagnostics_ = open_memstream(&diagnostics_text_, &diagnostics_size_);
    CaseRunOptions options;
    options.wait_ms = wait_ms;
    options.diagnostics = diagnostics_;
    options.transport = transport_.get();
    options.lost_reply = lost_reply;
    StringOutput output(report_);
    int64_t start = transport_->clock().now_us();
    RunResult result = run_case(file, options, form, output);
    elapsed_ms_ = (transport_->clock().now_us() - start) / 1000;
    EXPECT_EQ(result.status.ok(), result.outcome != RUN_FAILED) << result.status.message();
    error_ = result.status.message();
    return result.outcome;
  }

  std::string diagnostics() {
    std::fflush(diagnostics_);
    return std::string(diagnostics_text_, diagnostics_size_);
  }

  std::unique_ptr<FakeTransport> transport_;
  std::string report_, error_;
  int64_t elapsed_ms_ = 0;
  std::FILE* diagnostics_ = nullptr;
  char* diagnostics_text_ = nullptr;
  size_t diagnostics_size_ = 0;
};

TEST_F(EngineTest, ADeadlockIsGivenUpNamingBothStepsAndTheRunGoesOn) {
  CaseFile file =
      make_case({{"s1",
                  {{"s1a", {"s1 take a"}}, {"s1b", {"s1 take b"}}, {"s1c", {"s1 commit"}}},
                  {},
                  {"s1 end"}},
                 {"s2", {{"s2a", {"s2 take b"}}, {"s2b", {"s2 take a"}}, {"s2c", {"s2 commit"}}}}},
                {"s1a s2a s1b s2b s1c s2c", "s1a s1c"}, {}, {"drop"});
  FakeScript script = fake_lock_script();
  script.replies["drop"] = "dropped\n";
  EXPECT_EQ(run(file, script, 100), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(report_,
            "permutation 1 of 2: s1a s2a s1b s2b s1c s2c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take b\ns2 has b\n"
            "step s1b: s1 take b\n... step s1b waiting\n"
            "step s2b: s2 take a\n... step s2b waiting\n"
            "... step s1b given up\n"
            "... step s2b given up\n"
            "... step s1c not run\n"
            "... step s2c not run\n"
            "... session s1 teardown skipped\n"
            "teardown: drop\ndropped\n"
            "\n"
            "permutation 2 of 2: s1a s1c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s1c: s1 commit\ns1 committed\n"
            "session s1 teardown: s1 end\ns1 end\n"
            "teardown: drop\ndropped\n");
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: gave up waiting for s1b, s2b after 2000 ms without a reply; "
            "not run: s1c, s2c\n");
  // s1b's and s2b's own waits (100 ms each), then the give-up limit without a reply.
  EXPECT_EQ(elapsed_ms_, 100 + 100 + 2000);
  EXPECT_EQ(transport_->connections_open(), 0);
}

TEST_F(EngineTest, EveryStepSentAndOneStuckIsGivenUpAtTheEnd) {
  CaseFile file =
      make_case({{"s1", {{"s1a", {"s1 take a"}}}}, {"s2", {{"s2a", {"s2 take a"}}}}}, {"s1a s2a"});
  EXPECT_EQ(run(file, fake_lock_script(), 100), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(report_,
            "permutation 1 of 1: s1a s2a\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n... step s2a waiting\n"
            "... step s2a given up\n");
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: gave up waiting for s2a after 2000 ms without a reply\n");
  EXPECT_EQ(elapsed_ms_, 100 + 2000);
}

// The give-up limit is the larger of 20 x MS and 2 seconds.
TEST_F(EngineTest, TheGiveUpLimitGrowsWithTheWait) {
  CaseFile file =
      make_case({{"s1", {{"s1a", {"s1 take a"}}}}, {"s2", {{"s2a", {"s2 take a"}}}}}, {"s1a s2a"});
  EXPECT_EQ(run(file, fake_lock_script(), 250), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: gave up waiting for s2a after 5000 ms without a reply\n");
  EXPECT_EQ(elapsed_ms_, 250 + 5000);
}

// A reply that comes after the statement's own wait but within the give-up limit completes the
// step: the limit counts from the last reply, not from the send.
TEST_F(EngineTest, AReplyJustBeforeTheLimitCompletesTheWaitingStep) {
  CaseFile file = make_case({{"s1", {{"s1a", {"slow"}}}}}, {"s1a"});
  FakeScript script;
  script.replies["slow"] = "done\n";
  script.delays_ms["slow"] = 100 + 1999;
  EXPECT_EQ(run(file, script, 100), RUN_COMPLETE) << error_;
  EXPECT_EQ(report_,
            "permutation 1 of 1: s1a\nstep s1a: slow\n... step s1a waiting\n"
            "... step s1a completed\ndone\n");
  EXPECT_EQ(elapsed_ms_, 2099);
}

// Bytes that come on a session's connection while none of its statements is in flight answer
// nothing: a reply in two pieces (the second after a pause), and the rest of a reply longer than
// the receive buffer. Each is reported after the step it followed, never taken as a later reply.
struct UnexpectedCase {
  const char* name;
  FakeScript script;
  std::string a_block;     // step a's report
  std::string unexpected;  // the report of what came after it
  bool before_waiting;     // it is there at once: reported before b is marked waiting
};

void PrintTo(const UnexpectedCase& c, std::ostream* os) { *os << c.name; }

class EngineUnexpectedTest : public EngineTest,
                             public testing::WithParamInterface<UnexpectedCase> {};

TEST_P(EngineUnexpectedTest, IsReportedAfterTheStepItFollowed) {
  CaseFile file = make_case({{"t1", {{"a", {"x"}}}}, {"t2", {{"b", {"y"}}}}}, {"a b"});
  FakeScript script = GetParam().script;
  script.silent = {"y"};  // b waits; the run takes what comes meanwhile, then gives b up
  EXPECT_EQ(run(file, script, 100), RUN_INCOMPLETE) << error_;
  std::string unexpected =
      "unexpected bytes from the server after step a: " + GetParam().unexpected;
  std::string waiting = "... step b waiting\n";
  std::string told = "... " + unexpected + "\n";
  EXPECT_EQ(report_, "permutation 1 of 1: a b\n" + GetParam().a_block + "step b: y\n" +
                         (GetParam().before_waiting ? told + waiting : waiting + told) +
                         "... step b given up\n");
  EXPECT_EQ(diagnostics(), "conctest: permutation 1: " + unexpected +
                               "\nconctest: permutation 1: gave up waiting for b after 2000 ms "
                               "without a reply\n");
}

FakeScript split_reply() {
  FakeScript script;
  script.replies = {{"x", "X"}};
  script.after_reply = {{"x", "\n"}};
  script.pieces_ms = 400;  // well after b has been marked waiting
  return script;
}

FakeScript long_reply() {
  FakeScript script;
  script.replies = {{"x", testserver::pattern_reply(8192 + 26)}};
  return script;
}

INSTANTIATE_TEST_SUITE_P(
    Unexpected, EngineUnexpectedTest,
    testing::Values(UnexpectedCase{"SecondPieceOfAReply", split_reply(),
                                   "step a: x\nX\n\\ no line end\n", "'\\n'", false},
                    UnexpectedCase{
                        "RestOfALongReply", long_reply(),
                        "step a: x\n" + testserver::pattern_reply(8192) +
                            "\n\\ no line end\n\\ possibly cut: the reply filled the 8192-byte "
                            "receive buffer\n",
                        "'" + testserver::pattern_reply(8192 + 26).substr(8192) + "'", true}),
    [](const testing::TestParamInfo<UnexpectedCase>& info) { return info.param.name; });

// A server that stops reading leaves a statement without room: the send is given up at the limit,
// and the report says that the server stopped reading.
TEST_F(EngineTest, ASendThatFindsNoRoomSaysTheServerStoppedReading) {
  CaseFile file = make_case({{"t1", {{"a", {"a long statement"}}, {"c", {"z"}}}}}, {"a c"});
  FakeScript script;
  script.stops_reading = {"a long statement"};
  EXPECT_EQ(run(file, script, 100), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(report_,
            "permutation 1 of 1: a c\nstep a: a long statement\n"
            "... step a given up: the server stopped reading\n"
            "... step c skipped\n");
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: step a given up: the server stopped reading: no room for "
            "the statement for 2000 ms\n");
  EXPECT_EQ(elapsed_ms_, 2000);
}

// A server that listens but accepts nothing is given up at the limit, and the run ends there.
TEST_F(EngineTest, AServerThatAcceptsNoConnectionIsGivenUpAtTheLimit) {
  CaseFile file = make_case({{"t1", {{"a", {"x"}}}}}, {"a", "a"});
  FakeScript script;
  script.accepts = false;
  EXPECT_EQ(run(file, script, 100), RUN_INCOMPLETE) << error_;
  EXPECT_EQ(report_,
            "permutation 1 of 2: a\n"
            "... connection given up: the server accepted no connection within 2000 ms\n");
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: connection given up: the server accepted no connection "
            "within 2000 ms\n");
  EXPECT_EQ(elapsed_ms_, 2000);
}

// The default run's rule: a closed connection reads as an empty reply, which adds nothing to the
// raw log, and the session goes on: its setup's next statement and its next step are still sent.
TEST_F(EngineTest, WithLostRepliesReadingEmptyTheSessionGoesOn) {
  CaseFile file = make_case(
      {{"t1", {{"a1", {"a1"}}, {"a2", {"a2"}}}, {"t1 lost", "t1 next"}}, {"t2", {{"b1", {"b1"}}}}},
      {"a1 b1 a2"});
  FakeScript script;
  script.closes = {"t1 lost"};
  EXPECT_EQ(run(file, script, -1, RunReportForm::REPLY_LOG, LostReply::READS_EMPTY), RUN_INCOMPLETE)
      << error_;
  // Connections: setup, t1, t2. On t1 the send after the close fails: its steps are skipped.
  EXPECT_EQ(transport_->statements(2), (std::vector<std::string>{"t1 lost", "t1 next"}));
  EXPECT_EQ(report_, "b1\n");
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: session t1 setup ended by the server: "
            "cannot send: Broken pipe\n");

  script.closes = {"a1"};
  EXPECT_EQ(run(file, script, -1, RunReportForm::REPLY_LOG, LostReply::READS_EMPTY), RUN_INCOMPLETE)
      << error_;
  EXPECT_EQ(transport_->statements(2),
            (std::vector<std::string>{"t1 lost", "t1 next", "a1", "a2"}));
  EXPECT_EQ(report_, "b1\n");  // a1's close adds nothing; a2's send then fails
  EXPECT_EQ(diagnostics(),
            "conctest: permutation 1: step a2 ended by the server: cannot send: "
            "Broken pipe\n");
}

// The raw log holds each step's reply up to its first NUL byte, with nothing between replies, and
// nothing of the setup's.
TEST_F(EngineTest, TheRawLogHoldsTheStepsRepliesUpToTheirFirstNul) {
  CaseFile file = make_case({{"t1", {{"a", {"x", "y"}}, {"e", {}}}}}, {"a e"}, {"create"});
  FakeScript script;
  script.replies = {{"x", std::string("one\0two\n", 8)}, {"y", "Y"}, {"create", "made\n"}};
  EXPECT_EQ(run(file, script, -1, RunReportForm::REPLY_LOG), RUN_COMPLETE) << error_;
  EXPECT_EQ(report_, "oneY");
}

}  // namespace

}  // namespace conctest

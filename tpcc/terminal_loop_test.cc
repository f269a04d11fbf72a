// The run's terminal loop on a fake clock: the end of the run, the warm-up, keying and think
// times, the waits before retries (in the latency), and a stop during a retry's wait. The server
// is a stand-in that echoes every statement, so that each query finds no row and every attempt
// of every transaction gets an error reply.
#include "tpcc/terminal_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "testserver/stand_in_server.h"
#include "tpcc/testing/fake_run_clock.h"

namespace tpcc {
namespace {

struct EchoTerminal {
  EchoTerminal() {
    started = server.start_unix(testserver::unique_socket_path("tpccloop"), {});
    dbclient::ServerAddress address;
    address.unix_socket_path = server.unix_path();
    if (started.ok()) started = session.open(address);
  }
  // Runs the terminal of plan on clock; its completions and failures in finished and failed.
  common::Status run(TerminalPlan plan, FakeRunClock& clock) {
    TerminalSinks sinks{[this](const Completion& done) { finished.push_back(done); },
                        [this](const char* title, const std::string&) { failed.push_back(title); }};
    return run_terminal(tx, inputs, backoff, std::move(plan), clock, sinks);
  }
  testserver::TestServer server;
  common::Status started;
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Session session{rules, *reader};
  DeliveryHints hints;
  Transactions tx{session, SqlMode::STANDARD, hints};
  InputGenerator inputs{Scale{1, 10, 10}, 3};
  TpccRandom backoff{4};
  std::vector<Completion> finished;
  std::vector<std::string> failed;
};

constexpr int NEW_ORDERS_ONLY[TX_TYPES] = {100, 0, 0, 0, 0};
constexpr int ALL_TYPES[TX_TYPES] = {20, 20, 20, 20, 20};

// Each transaction fails after its retries; before each attempt's retry it waits up to 2, 4, 8,
// ... ms (at most 1000), and those waits are its latency; no transaction starts at or after the
// end of the run, and the loop ends there.
TEST(TerminalLoop, RetryWaitsAreInTheLatencyAndTheRunEndsOnTime) {
  EchoTerminal terminal;
  ASSERT_TRUE(terminal.started.ok()) << terminal.started.message();
  FakeRunClock clock;
  ASSERT_TRUE(terminal.run(TerminalPlan{1, 1, MixDeck(ALL_TYPES), false, 5}, clock).ok());
  ASSERT_GE(terminal.finished.size(), 2u);
  EXPECT_EQ(terminal.failed.size(), terminal.finished.size());
  EXPECT_GE(clock.now_s(), 5);
  const std::vector<double>& sleeps = clock.sleeps();
  ASSERT_EQ(sleeps.size(), terminal.finished.size() * (MAX_RETRIES + 1));
  double at_s = 0;
  for (size_t i = 0; i < terminal.finished.size(); ++i) {
    const Completion& done = terminal.finished[i];
    EXPECT_LT(at_s, 5) << "transaction " << i << " started after the end";
    EXPECT_EQ(done.ending, Ending::FAILED);
    ASSERT_EQ(done.aborts.size(), static_cast<size_t>(MAX_RETRIES + 1));
    double waited_s = 0;
    for (int a = 0; a <= MAX_RETRIES; ++a) {
      double wait_s = sleeps[i * (MAX_RETRIES + 1) + static_cast<size_t>(a)];
      EXPECT_LE(wait_s * 1000, std::min(MAX_BACKOFF_MS, 2 << a)) << "abort " << a + 1;
      waited_s += wait_s;
    }
    EXPECT_NEAR(done.latency_ms, waited_s * 1000, 1e-6);
    at_s += waited_s;
    EXPECT_NEAR(done.end_s, at_s, 1e-9);
  }
}

// With --think: the keying time before each transaction, its think time after it.
TEST(TerminalLoop, KeyingAndThinkTimesFrameEachTransaction) {
  EchoTerminal terminal;
  ASSERT_TRUE(terminal.started.ok()) << terminal.started.message();
  FakeRunClock clock;
  ASSERT_TRUE(terminal.run(TerminalPlan{1, 1, MixDeck(NEW_ORDERS_ONLY), true, 60}, clock).ok());
  ASSERT_GE(terminal.finished.size(), 2u);
  const std::vector<double>& sleeps = clock.sleeps();
  const size_t PER = MAX_RETRIES + 3;  // keying, the retries' waits, thinking
  ASSERT_EQ(sleeps.size(), terminal.finished.size() * PER);
  double keyed_s = 0;
  for (size_t i = 0; i < terminal.finished.size(); ++i) {
    EXPECT_EQ(sleeps[i * PER], keying_time_s(TxType::NEW_ORDER));
    double think_s = sleeps[i * PER + PER - 1];
    EXPECT_GT(think_s, 0);
    EXPECT_LE(think_s, 120);
    keyed_s += sleeps[i * PER];
    // The keying and think times are not in the latency.
    EXPECT_LT(terminal.finished[i].latency_ms, 3100);
  }
  EXPECT_GE(clock.now_s(), keyed_s);
}

// A warm-up: the clock starts before the measured period, and what ends in it has a negative end.
TEST(TerminalLoop, TransactionsOfTheWarmUpEndBeforeZero) {
  EchoTerminal terminal;
  ASSERT_TRUE(terminal.started.ok()) << terminal.started.message();
  FakeRunClock clock(-8);
  ASSERT_TRUE(terminal.run(TerminalPlan{1, 1, MixDeck(ALL_TYPES), false, 3}, clock).ok());
  ASSERT_FALSE(terminal.finished.empty());
  EXPECT_LT(terminal.finished.front().end_s, 0);
  EXPECT_GT(terminal.finished.back().end_s, 0);
  EXPECT_GE(clock.now_s(), 3);
}

// The run stops while the first transaction waits to retry: it is abandoned, neither finished
// nor failed, and the loop ends.
TEST(TerminalLoop, AStopDuringARetrysWaitAbandonsTheTransaction) {
  EchoTerminal terminal;
  ASSERT_TRUE(terminal.started.ok()) << terminal.started.message();
  FakeRunClock clock(0, 0.003);
  ASSERT_TRUE(terminal.run(TerminalPlan{1, 1, MixDeck(ALL_TYPES), false, 60}, clock).ok());
  EXPECT_TRUE(terminal.finished.empty());
  EXPECT_TRUE(terminal.failed.empty());
  EXPECT_TRUE(clock.stopped());
  EXPECT_LT(clock.sleeps().size(), static_cast<size_t>(MAX_RETRIES + 1));
}

// A connection that breaks ends the terminal with the reason.
TEST(TerminalLoop, ABrokenConnectionFailsTheTerminal) {
  EchoTerminal terminal;
  ASSERT_TRUE(terminal.started.ok()) << terminal.started.message();
  terminal.server.stop();
  FakeRunClock clock;
  common::Status ran = terminal.run(TerminalPlan{1, 1, MixDeck(ALL_TYPES), false, 60}, clock);
  EXPECT_FALSE(ran.ok());
  EXPECT_TRUE(terminal.finished.empty());
}

}  // namespace
}  // namespace tpcc

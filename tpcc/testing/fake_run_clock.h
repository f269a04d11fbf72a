#pragma once
// Test-only: a RunClock whose time moves only when a terminal sleeps, that records every sleep,
// and that stops at a set time or when a test says so; and count transactions of one terminal
// run by the run's own loop on it.

#include <algorithm>
#include <limits>
#include <vector>

#include "tpcc/run_clock.h"
#include "tpcc/terminal_loop.h"

namespace tpcc {

class FakeRunClock : public RunClock {
 public:
  // The clock starts at start_s (negative: in the warm-up) and stops once a sleep reaches
  // stop_at_s.
  explicit FakeRunClock(double start_s = 0,
                        double stop_at_s = std::numeric_limits<double>::infinity())
      : now_(start_s), stop_at_(stop_at_s) {}

  double now_s() override { return now_; }
  bool sleep(double seconds) override {
    if (stopped_) return false;
    sleeps_.push_back(seconds);
    now_ = std::min(now_ + seconds, stop_at_);
    if (now_ >= stop_at_) stopped_ = true;
    return !stopped_;
  }
  bool stopped() override { return stopped_; }

  void stop() { stopped_ = true; }
  // Every sleep asked for, in order, in seconds.
  const std::vector<double>& sleeps() const { return sleeps_; }

 private:
  double now_;
  double stop_at_;
  bool stopped_ = false;
  std::vector<double> sleeps_;
};

// Runs count transactions drawn by the mix on the terminal of warehouse w_id, district d_id, in
// the run's terminal loop on a FakeRunClock (the waits before retries take no time). Fails with
// the reason on a broken connection.
inline common::Status run_transactions(Transactions& tx, InputGenerator& inputs, MixDeck mix,
                                       int w_id, int d_id, int count) {
  FakeRunClock clock;
  int finished = 0;
  TerminalSinks sinks{[&](const Completion&) {
                        if (++finished == count) clock.stop();
                      },
                      [](const char*, const std::string&) {}};
  TpccRandom backoff(1);
  return run_terminal(tx, inputs, backoff, TerminalPlan{w_id, d_id, std::move(mix), false, 1e18},
                      clock, sinks);
}

}  // namespace tpcc

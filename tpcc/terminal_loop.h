#pragma once
// One terminal of the run: transactions drawn by the mix and run on its connection until the end
// of the run by its clock, with keying and think times when asked, an error reply retried after
// a random wait; each ending passed on as a Completion.

#include <functional>
#include <string>

#include "common/status.h"
#include "tpcc/run.h"
#include "tpcc/run_clock.h"

namespace tpcc {

// The longest wait before a retry, in milliseconds.
constexpr int MAX_BACKOFF_MS = 1000;

// What a terminal runs: home warehouse w_id and district d_id, the mix, and until when.
struct TerminalPlan {
  int w_id = 1;
  int d_id = 1;
  MixDeck mix;
  bool wait = false;  // TPC-C's keying and think times
  double end_s = 0;   // no transaction starts at or after this time of the clock
};

// Where a terminal's endings go (called on the terminal's own thread).
struct TerminalSinks {
  // Every transaction that committed, rolled back as intended or failed after its retries.
  std::function<void(const Completion&)> finished;
  // A failure after the retries: the transaction's title and its last error reply.
  std::function<void(const char* title, const std::string& reply)> failed;
};

// Runs the terminal until clock.now_s() reaches plan.end_s or the clock is stopped; inputs draws
// the transactions' inputs and their think times, backoff the waits before retries (up to 2, 4,
// 8, ... ms after the first, second, third abort, at most MAX_BACKOFF_MS). A transaction whose
// retry's wait the stop cuts short is abandoned: neither finished nor failed. Fails with the
// reason when the connection breaks.
common::Status run_terminal(Transactions& tx, InputGenerator& inputs, TpccRandom& backoff,
                            TerminalPlan plan, RunClock& clock, const TerminalSinks& sinks);

}  // namespace tpcc

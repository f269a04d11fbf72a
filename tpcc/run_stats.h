#pragma once
// RunStats: what the terminals report while the run goes: each transaction once, when it ends,
// with its latency, how it ended (committed, rolled back as intended, or failed after its last
// retry) and the first words of every error reply it met on the way. Thread-safe. Summary
// computes the figures of the measured period (the warm-up left out) from it; since a
// transaction and its aborts are counted together at its end, every abort of the period is
// either retried or the one that failed its transaction: aborts = retries + failed.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tpcc/inputs.h"
#include "tpcc/latency_histogram.h"

namespace tpcc {

// How a transaction ended after its retries.
enum class Ending { COMMITTED, ROLLED_BACK, FAILED };

struct Completion {
  double end_s;       // since the start of the measured period (negative in the warm-up)
  double latency_ms;  // from the first attempt's start to the end, retries included
  TxType type;
  Ending ending = Ending::COMMITTED;
  std::vector<std::string> aborts;  // the first words of each error reply, in order
  int skipped = 0;                  // Delivery: districts skipped (no new order, or taken)
};

struct Latency {
  double avg = 0, p50 = 0, p90 = 0, p95 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles of values (sorted in place).
Latency latency_of(std::vector<double>& values);
// The same from a histogram: avg and max exact, the percentiles within a bucket.
Latency latency_of(const LatencyHistogram& histogram);

// Each transaction counts once, as committed, rolled back or failed; count is the completed ones
// (committed + rollbacks), whose latencies are the figures. Each abort counts once, as retried or
// as the last of a failed transaction: aborts = retries + failed.
struct TxFigures {
  long long count = 0;  // completed (committed or intentionally rolled back)
  long long aborts = 0;
  long long retries = 0;
  long long rollbacks = 0;
  long long failed = 0;  // given up after the last retry
  long long committed = 0;
  long long skipped = 0;  // Delivery: districts skipped
  Latency latency_ms;
};

// What ended in one interval of the run (warm-up included): the progress lines and the report's
// per-interval series.
struct IntervalFigures {
  double from_s = 0, to_s = 0;  // since the start of the measured period
  bool warmup = false;          // the interval ends before the measured period starts
  long long counts[TX_TYPES] = {};
  long long aborts = 0;
  Latency latency_ms;              // of every type together
  Latency type_latency[TX_TYPES];  // of each type
  // Each type's latencies, for merging runs (the latencies above are then the histograms').
  LatencyHistogram histograms[TX_TYPES];
};

// The figures of the measured period.
struct Summary {
  double duration_s = 0;
  double tpmC = 0;
  double tpmTotal = 0;
  TxFigures tx[TX_TYPES];
  std::map<std::string, long long> aborts_by_reply;
  double interval_s = 10;  // the length of the intervals below
  // For merging runs: each type's latencies as a histogram, and the wall-clock time (seconds
  // since the epoch) at which the measured period started.
  LatencyHistogram histograms[TX_TYPES];
  double start_unix_s = 0;
  // Transactions that failed after their retries in the whole run (warm-up and the time after
  // the measured period included), and the type and last error reply of the first of them.
  long long failed_in_run = 0;
  std::string first_failure;
  int terminals = 0;  // the terminals that ran
  int c_last = 0;     // the run's C of NURand for last names
  // The measured period's intervals of interval_s: the report's series.
  std::vector<IntervalFigures> intervals;
};

class RunStats {
 public:
  // duration_s: the measured period; what ends outside [0, duration_s] is not counted.
  explicit RunStats(double duration_s) : duration_s_(duration_s) {}

  // A transaction that ended; counted in the figures when it ended in the measured period.
  void finished(const Completion& completion);
  // The transactions that failed after their retries in the whole run, warm-up and after the
  // measured period included.
  long long failed_in_run() const;

  // The figures of [0, until_s] (until_s <= duration_s), with intervals of interval_s.
  Summary summary(double until_s, double interval_s) const;
  // What ended in (from_s, to_s], warm-up (negative times) included.
  IntervalFigures interval(double from_s, double to_s) const;

 private:
  bool counted(double end_s) const { return end_s >= 0 && end_s <= duration_s_; }
  std::vector<Completion> warmup_;  // what ended before the measured period

  double duration_s_;
  mutable std::mutex mutex_;
  std::vector<Completion> completions_;
  long long failed_in_run_ = 0;
};

}  // namespace tpcc

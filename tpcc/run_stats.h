#pragma once
// RunStats: what the terminals report while the run goes: each completed transaction with its
// latency and its end time, every abort by the first words of its error reply, retries, intended
// rollbacks and transactions given up. Thread-safe. Summary computes the figures of the measured
// period (the warm-up left out) from it.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tpcc/inputs.h"
#include "tpcc/latency_histogram.h"

namespace tpcc {

struct Completion {
  double end_s;       // since the start of the measured period (negative in the warm-up)
  double latency_ms;  // from the first attempt's start to the end, retries included
  TxType type;
  bool rolled_back;  // the intended rollback
};

struct Latency {
  double avg = 0, p50 = 0, p90 = 0, p95 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles of values (sorted in place).
Latency latency_of(std::vector<double>& values);
// The same from a histogram: avg and max exact, the percentiles within a bucket.
Latency latency_of(const LatencyHistogram& histogram);

struct TxFigures {
  long long count = 0;  // completed (committed or intentionally rolled back)
  long long aborts = 0;
  long long retries = 0;
  long long rollbacks = 0;
  long long failed = 0;  // given up after the last retry
  Latency latency_ms;
};

// The figures of the measured period.
struct Summary {
  double duration_s = 0;
  double tpmC = 0;
  double tpmTotal = 0;
  TxFigures tx[TX_TYPES];
  std::map<std::string, long long> aborts_by_reply;
  // Per interval of interval_s: completions per type, and New-Order's latency percentiles.
  double interval_s = 10;
  std::vector<std::vector<long long>> interval_counts;  // [interval][type]
  std::vector<Latency> interval_new_order;
  // For merging runs: each type's latencies and New-Order's per interval as histograms, and the
  // wall-clock time (seconds since the epoch) at which the measured period started.
  LatencyHistogram histograms[TX_TYPES];
  std::vector<LatencyHistogram> interval_new_order_histograms;
  double start_unix_s = 0;
};

class RunStats {
 public:
  // duration_s: the measured period; what ends outside [0, duration_s] is not counted.
  explicit RunStats(double duration_s) : duration_s_(duration_s) {}

  void completed(const Completion& completion);
  // An error reply (or a missing row) in an attempt at time end_s; key: its first words.
  void aborted(TxType type, double end_s, const std::string& key);
  void retried(TxType type, double end_s);
  void given_up(TxType type, double end_s);

  // The figures of [0, until_s] (until_s <= duration_s), with intervals of interval_s.
  Summary summary(double until_s, double interval_s) const;

 private:
  bool counted(double end_s) const { return end_s >= 0 && end_s <= duration_s_; }

  double duration_s_;
  mutable std::mutex mutex_;
  std::vector<Completion> completions_;
  long long aborts_[TX_TYPES] = {};
  long long retries_[TX_TYPES] = {};
  long long failed_[TX_TYPES] = {};
  std::map<std::string, long long> aborts_by_reply_;
};

}  // namespace tpcc

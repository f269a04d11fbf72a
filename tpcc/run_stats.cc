#include "tpcc/run_stats.h"

#include <algorithm>
#include <cmath>

namespace tpcc {

Latency latency_of(std::vector<double>& values) {
  Latency latency;
  if (values.empty()) return latency;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) sum += value;
  auto rank = [&](double percent) {
    size_t index = static_cast<size_t>(std::ceil(percent / 100 * values.size()));
    return values[index == 0 ? 0 : index - 1];
  };
  latency.avg = sum / values.size();
  latency.p50 = rank(50);
  latency.p90 = rank(90);
  latency.p95 = rank(95);
  latency.p99 = rank(99);
  latency.max = values.back();
  return latency;
}

Latency latency_of(const LatencyHistogram& histogram) {
  Latency latency;
  if (histogram.count() == 0) return latency;
  latency.avg = histogram.sum_ms() / static_cast<double>(histogram.count());
  latency.p50 = histogram.percentile_ms(50);
  latency.p90 = histogram.percentile_ms(90);
  latency.p95 = histogram.percentile_ms(95);
  latency.p99 = histogram.percentile_ms(99);
  latency.max = histogram.max_ms();
  return latency;
}

void RunStats::completed(const Completion& completion) {
  if (!counted(completion.end_s)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  completions_.push_back(completion);
}

void RunStats::aborted(TxType type, double end_s, const std::string& key) {
  if (!counted(end_s)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++aborts_[static_cast<int>(type)];
  ++aborts_by_reply_[key];
}

void RunStats::retried(TxType type, double end_s) {
  if (!counted(end_s)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++retries_[static_cast<int>(type)];
}

void RunStats::given_up(TxType type, double end_s) {
  if (!counted(end_s)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++failed_[static_cast<int>(type)];
}

Summary RunStats::summary(double until_s, double interval_s) const {
  std::vector<Completion> completions;
  Summary summary;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    completions = completions_;
    for (int t = 0; t < TX_TYPES; ++t) {
      summary.tx[t].aborts = aborts_[t];
      summary.tx[t].retries = retries_[t];
      summary.tx[t].failed = failed_[t];
    }
    summary.aborts_by_reply = aborts_by_reply_;
  }
  summary.duration_s = until_s;
  summary.interval_s = interval_s;
  size_t intervals = static_cast<size_t>(std::ceil(until_s / interval_s - 1e-9));
  summary.interval_counts.assign(intervals, std::vector<long long>(TX_TYPES, 0));
  summary.interval_new_order_histograms.assign(intervals, LatencyHistogram());
  std::vector<std::vector<double>> interval_latency(intervals);
  std::vector<double> latencies[TX_TYPES];
  long long total = 0;
  for (const Completion& c : completions) {
    if (c.end_s > until_s) continue;
    int t = static_cast<int>(c.type);
    ++summary.tx[t].count;
    ++total;
    if (c.rolled_back) ++summary.tx[t].rollbacks;
    latencies[t].push_back(c.latency_ms);
    summary.histograms[t].record(c.latency_ms);
    if (intervals > 0) {
      size_t interval = std::min(intervals - 1, static_cast<size_t>(c.end_s / interval_s));
      ++summary.interval_counts[interval][t];
      if (c.type == TxType::NEW_ORDER) {
        interval_latency[interval].push_back(c.latency_ms);
        summary.interval_new_order_histograms[interval].record(c.latency_ms);
      }
    }
  }
  for (int t = 0; t < TX_TYPES; ++t) summary.tx[t].latency_ms = latency_of(latencies[t]);
  for (auto& values : interval_latency) summary.interval_new_order.push_back(latency_of(values));
  double minutes = until_s / 60;
  if (minutes > 0) {
    summary.tpmC = summary.tx[static_cast<int>(TxType::NEW_ORDER)].count / minutes;
    summary.tpmTotal = total / minutes;
  }
  return summary;
}

}  // namespace tpcc

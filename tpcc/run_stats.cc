/*
 * Collects what each transaction reports at its end and turns it into latency, abort and
 * throughput figures. finished() files a completion under the mutex as warm-up or measured, and
 * the failure count takes in the whole run. interval() reads both lists while holding the lock,
 * whereas summary() copies the measured list and computes from the copy. Both reach figures_of()
 * and latency_of(), so progress lines and the final series follow the same counting rules.
 */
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
    // The rank is rounded up and then made zero-based: of 10 values, p50 takes index 4, while p95
    // (9.5, so 10) and p99 both take index 9, the largest.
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

void RunStats::finished(const Completion& completion) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted before the time checks, so failures in the warm-up or after the measured period are
  // included.
  if (completion.ending == Ending::FAILED) ++failed_in_run_;
  if (counted(completion.end_s)) completions_.push_back(completion);
  if (completion.end_s < 0) warmup_.push_back(completion);
}

namespace {

// The figures of the completions of (from_s, to_s].
IntervalFigures figures_of(const std::vector<const Completion*>& completions, double from_s,
                           double to_s) {
  IntervalFigures figures;
  figures.from_s = from_s;
  figures.to_s = to_s;
  // An interval that straddles zero, such as -5 to 5, is not marked as warm-up.
  figures.warmup = to_s <= 0;
  std::vector<double> all;
  std::vector<double> each[TX_TYPES];
  for (const Completion* c : completions) {
    figures.aborts += static_cast<long long>(c->aborts.size());
    // A failed transaction adds its aborts but no count or latency.
    if (c->ending == Ending::FAILED) continue;
    int t = static_cast<int>(c->type);
    ++figures.counts[t];
    all.push_back(c->latency_ms);
    each[t].push_back(c->latency_ms);
    figures.histograms[t].record(c->latency_ms);
  }
  figures.latency_ms = latency_of(all);
  for (int t = 0; t < TX_TYPES; ++t) figures.type_latency[t] = latency_of(each[t]);
  return figures;
}

}  // namespace

IntervalFigures RunStats::interval(double from_s, double to_s) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // These pointers go into the member lists, so the lock must last until figures_of returns: a
  // push_back in finished() could move the elements.
  std::vector<const Completion*> in;
  for (const std::vector<Completion>* list : {&warmup_, &completions_}) {
    for (const Completion& c : *list) {
      if (c.end_s > from_s && c.end_s <= to_s) in.push_back(&c);
    }
  }
  return figures_of(in, from_s, to_s);
}

long long RunStats::failed_in_run() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_in_run_;
}

Summary RunStats::summary(double until_s, double interval_s) const {
  std::vector<Completion> completions;
  Summary summary;
  {
    // Only the copy is made under the lock, so terminals can go on reporting during the
    // computation.
    std::lock_guard<std::mutex> lock(mutex_);
    completions = completions_;
  }
  summary.duration_s = until_s;
  summary.interval_s = interval_s;
  // A partial interval counts as one: 25 s by 10 s gives 3, the last from 20 to 25. The small
  // subtraction keeps rounding noise from adding an empty one.
  size_t intervals = static_cast<size_t>(std::ceil(until_s / interval_s - 1e-9));
  std::vector<std::vector<const Completion*>> by_interval(intervals);
  std::vector<double> latencies[TX_TYPES];
  long long total = 0;
  for (const Completion& c : completions) {
    if (c.end_s > until_s) continue;
    if (intervals > 0) {
      // An end exactly at until_s would index one past the last interval, so it is put in the
      // last.
      by_interval[std::min(intervals - 1, static_cast<size_t>(c.end_s / interval_s))].push_back(&c);
    }
    int t = static_cast<int>(c.type);
    TxFigures& f = summary.tx[t];
    f.aborts += static_cast<long long>(c.aborts.size());
    for (const std::string& key : c.aborts) ++summary.aborts_by_reply[key];
    f.skipped += c.skipped;
    if (c.ending == Ending::FAILED) {
      ++f.failed;
      // The final abort had no retry after it: 11 aborts are 10 retries and one failure. This
      // relies on a failed completion carrying at least one abort.
      f.retries += static_cast<long long>(c.aborts.size()) - 1;
      continue;
    }
    f.retries += static_cast<long long>(c.aborts.size());
    ++f.count;
    ++total;
    if (c.ending == Ending::ROLLED_BACK) ++f.rollbacks;
    if (c.ending == Ending::COMMITTED) ++f.committed;
    latencies[t].push_back(c.latency_ms);
    summary.histograms[t].record(c.latency_ms);
  }
  for (int t = 0; t < TX_TYPES; ++t) summary.tx[t].latency_ms = latency_of(latencies[t]);
  for (size_t i = 0; i < intervals; ++i) {
    double from = static_cast<double>(i) * interval_s;
    summary.intervals.push_back(
        figures_of(by_interval[i], from, std::min(until_s, from + interval_s)));
  }
  double minutes = until_s / 60;
  if (minutes > 0) {
    // The count includes intended rollbacks; 100 new orders in 30 s give 200.
    summary.tpmC = summary.tx[static_cast<int>(TxType::NEW_ORDER)].count / minutes;
    summary.tpmTotal = total / minutes;
  }
  return summary;
}

}  // namespace tpcc

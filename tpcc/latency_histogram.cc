/*
 * Counts latencies in buckets keyed by their lowest microsecond value, whose width follows from
 * that value alone. Histograms therefore share the same boundaries and can be merged by adding
 * counts, and percentile_ms walks the ordered map until it reaches the wanted rank.
 */
#include "tpcc/latency_histogram.h"

#include <algorithm>
#include <cmath>

namespace tpcc {

namespace {

// The number of bits of value (0 for 0).
int bit_length(uint64_t value) { return value == 0 ? 0 : 64 - __builtin_clzll(value); }

}  // namespace

uint64_t LatencyHistogram::bucket_width(uint64_t value_us) {
  int bits = bit_length(value_us);
  if (bits <= LINEAR_BITS) return 1;
  // Keeps the top 8 bits: 1001 has 10 bits, so its width is 4 and its bucket covers 1000 to 1003.
  return uint64_t{1} << (bits - STEP_BITS - 1);
}

uint64_t LatencyHistogram::bucket_lowest(uint64_t value_us) {
  uint64_t width = bucket_width(value_us);
  return value_us / width * width;
}

void LatencyHistogram::record(double latency_ms) {
  double us = std::max(0.0, std::round(latency_ms * 1000));
  // Converting a double beyond the range of uint64_t is undefined, so huge values are capped
  // first.
  uint64_t value = us >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(us);
  ++buckets_[bucket_lowest(value)];
  ++count_;
  sum_ms_ += latency_ms;
  max_ms_ = std::max(max_ms_, latency_ms);
}

// Leaves the sum and maximum alone; percentile_ms caps its result at max_ms_, so set_sum_and_max
// must supply them.
bool LatencyHistogram::add_bucket(uint64_t lowest_us, long long count) {
  if (bucket_lowest(lowest_us) != lowest_us || count < 0) return false;
  if (count == 0) return true;
  buckets_[lowest_us] += count;
  count_ += count;
  return true;
}

void LatencyHistogram::add(const LatencyHistogram& other) {
  for (const auto& [lowest, count] : other.buckets_) buckets_[lowest] += count;
  count_ += other.count_;
  sum_ms_ += other.sum_ms_;
  max_ms_ = std::max(max_ms_, other.max_ms_);
}

double LatencyHistogram::percentile_ms(double percent) const {
  if (count_ == 0) return 0;
  long long rank = static_cast<long long>(std::ceil(percent / 100 * static_cast<double>(count_)));
  rank = std::clamp(rank, 1LL, count_);
  long long seen = 0;
  for (const auto& [lowest, count] : buckets_) {
    seen += count;
    if (seen >= rank) {
      double highest_ms = static_cast<double>(lowest + bucket_width(lowest) - 1) / 1000;
      return std::min(highest_ms, max_ms_);
    }
  }
  return max_ms_;
}

bool operator==(const LatencyHistogram& a, const LatencyHistogram& b) {
  return a.buckets() == b.buckets() && a.count() == b.count();
}

}  // namespace tpcc

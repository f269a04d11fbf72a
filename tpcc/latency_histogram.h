#pragma once
// LatencyHistogram: latencies counted in log-linear buckets of microseconds, so that histograms of
// several runs add up exactly and their percentiles are those of one histogram of all. Values
// below 256 us have a bucket each; above, every doubling is cut into 128 equal buckets, so a
// bucket is at most 1/128 (under 1%) of its values wide: at least two significant digits, as
// HdrHistogram keeps them at a precision of 2. Plain data, not thread-safe.

#include <cstdint>
#include <map>

namespace tpcc {

class LatencyHistogram {
 public:
  static constexpr int LINEAR_BITS = 8;  // values below 2^8 us are exact
  static constexpr int STEP_BITS = 7;    // 2^7 buckets per doubling above them

  // Counts one latency (rounded to whole microseconds; negative counts as 0).
  void record(double latency_ms);
  // Counts count values of the bucket whose lowest value is lowest_us (a value buckets() gave).
  // False when lowest_us is not the lowest value of its bucket.
  bool add_bucket(uint64_t lowest_us, long long count);
  // Adds every count, the sum and the maximum of other.
  void add(const LatencyHistogram& other);
  // The exact sum and maximum of the latencies recorded, for a histogram read back from JSON.
  void set_sum_and_max(double sum_ms, double max_ms) {
    sum_ms_ = sum_ms;
    max_ms_ = max_ms;
  }

  long long count() const { return count_; }
  double sum_ms() const { return sum_ms_; }
  double max_ms() const { return max_ms_; }
  // The nearest-rank percentile (0 < percent <= 100): the highest value of the bucket that holds
  // the value of rank ceil(percent/100 * count), at most the maximum; 0 when empty.
  double percentile_ms(double percent) const;
  // The buckets that hold values: their lowest value in microseconds, and their count, ascending.
  const std::map<uint64_t, long long>& buckets() const { return buckets_; }

  // The lowest value of the bucket that holds value_us, and the bucket's width.
  static uint64_t bucket_lowest(uint64_t value_us);
  static uint64_t bucket_width(uint64_t value_us);

 private:
  std::map<uint64_t, long long> buckets_;  // by lowest value
  long long count_ = 0;
  double sum_ms_ = 0;
  double max_ms_ = 0;
};

bool operator==(const LatencyHistogram& a, const LatencyHistogram& b);

}  // namespace tpcc

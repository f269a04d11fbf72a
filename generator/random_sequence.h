#pragma once
// The additive feedback pseudo-random sequence that every generated value comes from.
//
// r[0] = seed, r[i] = 16807 * r[i-1] mod (2^31 - 1) for i in 1..30, r[31..33] = r[0..2],
// r[i] = r[i-31] + r[i-3] (mod 2^32) from i = 34 on; draw k (counted from 0) is r[k + 344] >> 1.
// These are exactly the values the GNU C library's rand() returns after srand(seed), but computed
// here, so they are the same on every platform and a draw is a load and a shift.
//
// The sequence is linear, so it can also jump ahead by any number of draws in logarithmic time.

#include <cstddef>
#include <cstdint>

namespace generator {

class RandomSequence {
 public:
  static constexpr int LAG = 31;      // words of state
  static constexpr int HISTORY = 40;  // words kept before a batch; see refill()
  static constexpr int BATCH = 1024;  // draws computed per refill

  constexpr RandomSequence() = default;

  // Restarts the sequence as srand(seed) restarts the C library's generator.
  void seed(uint32_t seed);

  // The next draw, a value in [0, 2^31 - 1].
  uint32_t next() {
    if (index_ == HISTORY + BATCH) refill();
    return words_[index_++] >> 1;
  }

  // Returns n consecutive raw words (draw = word >> 1) and advances past them, or null when they do
  // not lie in the current batch; the caller then falls back to next().
  const uint32_t* take(int n) {
    if (index_ + n > HISTORY + BATCH) return nullptr;
    const uint32_t* words = words_ + index_;
    index_ += n;
    return words;
  }

  // The raw words left in the current batch, after computing the next batch when none is left:
  // at least 1, and take(n) succeeds for any n up to it.
  int available() {
    if (index_ == HISTORY + BATCH) refill();
    return HISTORY + BATCH - index_;
  }

  // Number of draws made since seed().
  uint64_t position() const { return batch_end_ - static_cast<uint64_t>(HISTORY + BATCH - index_); }

  // Advances by n draws, as n calls of next() would, in O(log n) time.
  void skip(uint64_t n);

 private:
  void refill();

  // words_[0..HISTORY) are the words before the batch, words_[HISTORY..) the batch.
  uint32_t words_[HISTORY + BATCH] = {};
  int index_ = HISTORY + BATCH;
  uint64_t batch_end_ = 0;  // position() once the whole batch is drawn
};

}  // namespace generator

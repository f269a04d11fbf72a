#pragma once
// ExploreRandom: the one seeded pseudo-random generator that every draw of conctest-explore comes
// from. Its own arithmetic (SplitMix64 and a multiply-shift bound), so that a seed gives the same
// cases with every compiler and standard library.

#include <cstdint>

namespace explore {

class ExploreRandom {
 public:
  explicit ExploreRandom(uint64_t seed) : state_(seed) {}

  // The next 64 bits of the sequence.
  uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A number in [0, bound); bound must be above 0. The top 64 bits of next() x bound: off from
  // uniform by at most bound / 2^64, nothing a test case can show.
  uint64_t below(uint64_t bound) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
  }

  // True once in n draws on average; n must be above 0.
  bool one_in(uint64_t n) { return below(n) == 0; }

 private:
  uint64_t state_;
};

// The seed of run number run (1-based) of an exploration seeded with seed: each run's case
// depends only on these two, whatever the order in which parallel runs are made.
inline uint64_t run_seed(uint64_t seed, uint64_t run) {
  ExploreRandom mix(seed ^ (run * 0xd1342543de82ef95ULL));
  mix.next();
  return mix.next();
}

}  // namespace explore

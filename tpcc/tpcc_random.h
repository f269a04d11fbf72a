#pragma once
// TpccRandom: the random numbers of the run's inputs, from a per-terminal generator seeded by the
// run's seed and the terminal's number (stream_seed), so that the same seed gives the same
// inputs and no two terminals share a stream. NURand is TPC-C's non-uniform random function with
// the standard A values (255 for last names, 1023 for customer numbers, 8191 for item numbers);
// its C for last names is the run's (run_c_last), the others fixed.

#include <cstdint>
#include <string>

namespace tpcc {

// The fixed run-time constants C of NURand, one per A.
constexpr int NURAND_C_255 = 223;
constexpr int NURAND_C_1023 = 259;
constexpr int NURAND_C_8191 = 7911;

class TpccRandom {
 public:
  explicit TpccRandom(uint64_t seed);

  // A uniform value in [a, b]; requires a <= b.
  int64_t uniform(int64_t a, int64_t b);
  // A uniform value in [0, 1).
  double unit();
  // NURand(A, x, y) = (((uniform(0, A) | uniform(x, y)) + C) % (y - x + 1)) + x, with C the fixed
  // constant of A (A is 255, 1023 or 8191).
  int64_t nurand(int a, int64_t x, int64_t y);
  // The C that nurand uses for A = 255 (NURAND_C_255 until set).
  void set_c_last(int c) { c_last_ = c; }

 private:
  uint64_t next();
  uint64_t state_;
  int c_last_ = NURAND_C_255;
};

// splitmix64's finaliser: a strong mix of the 64 bits of x.
uint64_t mix64(uint64_t x);

// The seed of stream number index (a terminal's inputs, its retry waits, ...) of a run seeded
// with run_seed: mixed from both, so that the streams of two terminals, or of two seeds, share
// nothing but chance.
uint64_t stream_seed(uint64_t run_seed, uint64_t index);

// The C value datagen's population drew its last names with (NURand(255, ...) of customers
// 1001 to 3000): the same in every warehouse.
int datagen_c_last();

// The run's C for last names: c_load + or - a delta drawn from run_seed in 65..119 but not 96 or
// 112, as TPC-C requires of the run-time C against the load's (clause 2.1.6.1); within 0..255.
int run_c_last(uint64_t run_seed, int c_load);

// The C value NURand uses for A.
int nurand_c(int a);

// The TPC-C last name numbered num (0 to 999): three syllables, as datagen writes them.
std::string last_name(int num);

}  // namespace tpcc

#pragma once
// TpccRandom: the random numbers of the run's inputs, from a per-terminal generator seeded by the
// run's seed and the terminal's number, so that the same seed gives the same inputs. NURand is
// TPC-C's non-uniform random function with the standard A values (255 for last names, 1023 for
// customer numbers, 8191 for item numbers) and one fixed set of C values.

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

 private:
  uint64_t next();
  uint64_t state_;
};

// The C value NURand uses for A.
int nurand_c(int a);

// The TPC-C last name numbered num (0 to 999): three syllables, as datagen writes them.
std::string last_name(int num);

}  // namespace tpcc

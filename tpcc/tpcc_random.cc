/*
 * Draws the run's random inputs from a 64-bit state that advances by a fixed step and is mixed on
 * each draw. uniform, unit and nurand all take their bits from next, so the sequence of calls
 * decides the values. The C constants for last names come from the generator and a seeded draw.
 */
#include "tpcc/tpcc_random.h"

#include "generator/draw_plan.h"
#include "generator/random.h"

namespace tpcc {

TpccRandom::TpccRandom(uint64_t seed)
    : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}

// splitmix64: small, fast, and of good quality for drawing inputs.
uint64_t TpccRandom::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int64_t TpccRandom::uniform(int64_t a, int64_t b) {
  uint64_t range = static_cast<uint64_t>(b - a) + 1;
  return a + static_cast<int64_t>(next() % range);
}

// The top 53 bits fill a double's precision, so the largest result is 1 - 2^-53 and 1 is never
// reached.
double TpccRandom::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

int nurand_c(int a) {
  switch (a) {
    case 255:
      return NURAND_C_255;
    case 1023:
      return NURAND_C_1023;
    default:
      return NURAND_C_8191;
  }
}

int64_t TpccRandom::nurand(int a, int64_t x, int64_t y) {
  int c = a == 255 ? c_last_ : nurand_c(a);
  return (((uniform(0, a) | uniform(x, y)) + c) % (y - x + 1)) + x;
}

uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t stream_seed(uint64_t run_seed, uint64_t index) {
  return mix64(mix64(run_seed + 0x9E3779B97F4A7C15ull) ^ (index * 0xD1B54A32D192ED03ull + 1));
}

int datagen_c_last() {
  // Positioned past the customer table's draw of the constants, the generator holds them.
  generator::position_sequence(generator::Table::HISTORY, 1, 1);
  return generator::RandomGenerator::nurand_constants().c_255;
}

int run_c_last(uint64_t run_seed, int c_load) {
  TpccRandom random(stream_seed(run_seed, ~0ull));
  int delta;
  do {
    delta = static_cast<int>(random.uniform(65, 119));
  } while (delta == 96 || delta == 112);
  // With c_load 200 and delta 80 the sum 280 passes 255, so 120 is returned.
  return c_load + delta <= 255 ? c_load + delta : c_load - delta;
}

std::string last_name(int num) {
  char name[20];
  generator::RandomGenerator::generate_random_lastname(num, name);
  return name;
}

}  // namespace tpcc

#pragma once
// RandomGenerator: every pseudo-random value the table writers need, each with a fixed number and
// order of draws, so that a table's content depends only on where in the sequence it starts.
//
// The operations draw from the calling thread's own RandomSequence, so a worker thread can position
// its sequence at the start of any block of rows and produce exactly the rows of a sequential run.

#include <cstdint>

#include "generator/random_sequence.h"

namespace generator {

// NURand's run-time constants C, drawn on its first call in a thread's run.
struct NURandConstants {
  bool drawn = false;
  int32_t c_255 = 0;
  int32_t c_1023 = 0;
  int32_t c_8191 = 0;
};

class RandomGenerator {
 public:
  static constexpr uint32_t SEED = 1219;
  // alphabets and alphabet_num keep their established names (not UPPER_CASE): callers use them;
  // alphabet_num is the highest index, not the count.
  static constexpr const char* alphabets =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static constexpr int alphabet_num = 61;
  // Lengths of the parts of an address, and of a last name.
  static constexpr int STREET_LENGTH = 20;
  static constexpr int CITY_LENGTH = 20;
  static constexpr int STATE_LENGTH = 2;
  static constexpr int ZIP_LENGTH = 9;
  static constexpr int LASTNAME_LENGTH = 12;

  // Seeds this thread's sequence with SEED and forgets NURand's constants.
  static void init();

  // A value in [a, b], from one draw: a + draw % (b - a + 1). Requires a <= b.
  static int32_t generate_random_int(int32_t a, int32_t b) {
    int32_t size = b - a + 1;
    return a + static_cast<int32_t>(sequence().next()) % size;
  }

  // An integer part in [a, b - 1] (one draw) plus one of five fixed fractions (one draw).
  static float generate_random_float(int32_t a, int32_t b);

  // len characters of alphabets and a NUL into dst (len draws); dst holds len + 1.
  static void generate_random_str(char* dst, int len);

  // len decimal digits and a NUL into dst (len draws). "numer" is the specified name; keep it.
  static void generate_random_numer_str(char* dst, int len);

  // A length in [a, b] (one draw), then that many characters; dst holds b + 1.
  static void generate_random_varchar(char* dst, int a, int b);

  // Streets and city of 20 characters, state of 2, zip of 9 (73 draws); buffers of 21, 21, 21,
  // 3, 10. "randome" is the specified name, callers rely on it: do not correct it.
  static void generate_randome_address(char* street_1, char* street_2, char* city, char* state,
                                       char* zip);

  // TPC-C's non-uniform random number in [x, y] for A = 255, 1023 or 8191: two draws, plus three
  // for the run-time constants on the first call.
  static int32_t NURand(int32_t A, int32_t x, int32_t y);

  // The three-syllable, twelve-letter last name numbered num (0..999) and a NUL; no draw.
  static void generate_random_lastname(int num, char* name);

  // Draws NURand's three run-time constants (three draws), as its first call does.
  static void draw_nurand_constants();

  // This thread's sequence and NURand constants, for positioning a block of rows.
  static RandomSequence& sequence() { return thread_sequence; }
  static NURandConstants& nurand_constants() { return thread_nurand; }

 private:
  static inline constinit thread_local RandomSequence thread_sequence{};
  static inline constinit thread_local NURandConstants thread_nurand{};
};

}  // namespace generator

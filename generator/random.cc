#include "generator/random.h"

#include <cstring>

namespace {

constexpr float FRACTIONS[5] = {0.625f, 0.125f, 0.5f, 0.25f, 0.3125f};

constexpr const char* SYLLABLES[10] = {"BARR", "OUGH", "ABLE", "PRII", "PRES",
                                       "ESEE", "ANTI", "CALL", "ATIO", "EING"};

// Fills dst[0..len) with table[draw % modulus], a draw each, taking whole runs of the batch at once
// where they are available. Draws are never negative, so the unsigned remainder is the same.
template <uint32_t modulus>
void fill_from(const char* table, char* dst, int len) {
  RandomSequence& sequence = RandomGenerator::sequence();
  if (const uint32_t* words = sequence.take(len)) {
    for (int i = 0; i < len; ++i) dst[i] = table[(words[i] >> 1) % modulus];
  } else {
    for (int i = 0; i < len; ++i) dst[i] = table[sequence.next() % modulus];
  }
  dst[len] = '\0';
}

}  // namespace

void RandomGenerator::init() {
  sequence().seed(SEED);
  nurand_constants() = NURandConstants{};
}

float RandomGenerator::generate_random_float(int32_t a, int32_t b) {
  int32_t whole = generate_random_int(a, b - 1);
  int32_t fraction = generate_random_int(0, 4);
  return FRACTIONS[fraction] + static_cast<float>(whole);
}

void RandomGenerator::generate_random_str(char* dst, int len) {
  fill_from<alphabet_num + 1>(alphabets, dst, len);
}

void RandomGenerator::generate_random_numer_str(char* dst, int len) {
  fill_from<10>("0123456789", dst, len);
}

void RandomGenerator::generate_random_varchar(char* dst, int a, int b) {
  generate_random_str(dst, generate_random_int(a, b));
}

void RandomGenerator::generate_randome_address(char* street_1, char* street_2, char* city,
                                               char* state, char* zip) {
  generate_random_str(street_1, 20);
  generate_random_str(street_2, 20);
  generate_random_str(city, 20);
  generate_random_varchar(state, 2, 2);
  generate_random_varchar(zip, 9, 9);
}

void RandomGenerator::draw_nurand_constants() {
  NURandConstants& constants = nurand_constants();
  constants.c_255 = generate_random_int(0, 255);
  constants.c_1023 = generate_random_int(0, 1023);
  constants.c_8191 = generate_random_int(0, 8191);
  constants.drawn = true;
}

int32_t RandomGenerator::NURand(int32_t A, int32_t x, int32_t y) {
  NURandConstants& constants = nurand_constants();
  if (!constants.drawn) draw_nurand_constants();
  int32_t c = A == 255 ? constants.c_255 : A == 1023 ? constants.c_1023 : constants.c_8191;
  int32_t r1 = generate_random_int(0, A);
  int32_t r2 = generate_random_int(x, y);
  uint32_t t = static_cast<uint32_t>(r1 | r2) + static_cast<uint32_t>(c);
  return x + static_cast<int32_t>(t % static_cast<uint32_t>(y - x + 1));
}

void RandomGenerator::generate_random_lastname(int num, char* name) {
  std::memcpy(name, SYLLABLES[num / 100], 4);
  std::memcpy(name + 4, SYLLABLES[(num / 10) % 10], 4);
  std::memcpy(name + 8, SYLLABLES[num % 10], 4);
  name[12] = '\0';
}

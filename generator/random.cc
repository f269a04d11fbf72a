#include "generator/random.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace generator {

namespace {

constexpr float FRACTIONS[5] = {0.625f, 0.125f, 0.5f, 0.25f, 0.3125f};

constexpr const char* SYLLABLES[10] = {"BARR", "OUGH", "ABLE", "PRII", "PRES",
                                       "ESEE", "ANTI", "CALL", "ATIO", "EING"};

// Writes len characters and a NUL into dst, one draw each: map(words, out, n) turns n raw words
// of the batch into n characters. A text that runs past the batch is mapped in two pieces, the
// rest of this batch and the start of the next, with the same draws as one piece.
template <typename Map>
void map_draws(char* dst, int len, Map map) {
  RandomSequence& sequence = RandomGenerator::sequence();
  for (int done = 0; done < len;) {
    int n = std::min(len - done, sequence.available());
    map(sequence.take(n), dst + done, n);
    done += n;
  }
  dst[len] = '\0';
}

// Fills dst[0..len) with table[draw % modulus], a draw each. Draws are never negative, so the
// unsigned remainder is the same.
template <uint32_t modulus>
void fill_from(const char* table, char* dst, int len) {
  map_draws(dst, len, [table](const uint32_t* words, char* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = table[(words[i] >> 1) % modulus];
  });
}

#ifdef __SSE2__
// (word >> 1) % 62 for four raw words at once, in 32-bit lanes. The quotient q = (word >> 1) / 62
// is (word >> 2) / 31, which for any x = word >> 2 < 2^30 equals (x * 1108378658) >> 35
// (1108378658 = ceil(2^35 / 31), and x * (1108378658 * 31 - 2^35) < 2^35 for every such x).
inline __m128i remainders_of(const uint32_t* words) {
  const __m128i magic = _mm_set1_epi32(1108378658);
  __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
  __m128i x = _mm_srli_epi32(w, 2);
  __m128i q_even = _mm_srli_epi64(_mm_mul_epu32(x, magic), 35);
  __m128i q_odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), magic), 35);
  __m128i q = _mm_or_si128(q_even, _mm_slli_epi64(q_odd, 32));
  return _mm_sub_epi32(_mm_srli_epi32(w, 1),
                       _mm_sub_epi32(_mm_slli_epi32(q, 6), _mm_slli_epi32(q, 1)));
}

// The characters of sixteen remainders in 0..61 (bytes): '0' added, 7 more past the digits and
// 6 more past the capitals, as alphabets is laid out.
inline __m128i characters_of(__m128i r) {
  __m128i c = _mm_add_epi8(r, _mm_set1_epi8('0'));
  c = _mm_add_epi8(c, _mm_and_si128(_mm_cmpgt_epi8(r, _mm_set1_epi8(9)), _mm_set1_epi8(7)));
  return _mm_add_epi8(c, _mm_and_si128(_mm_cmpgt_epi8(r, _mm_set1_epi8(35)), _mm_set1_epi8(6)));
}

// The remainders of 16 words (8, 4) as bytes; each is below 62, so the saturating packs keep it.
inline __m128i remainders_16(const uint32_t* words) {
  __m128i low = _mm_packs_epi32(remainders_of(words), remainders_of(words + 4));
  __m128i high = _mm_packs_epi32(remainders_of(words + 8), remainders_of(words + 12));
  return _mm_packus_epi16(low, high);
}
inline __m128i remainders_8(const uint32_t* words) {
  __m128i low = _mm_packs_epi32(remainders_of(words), remainders_of(words + 4));
  return _mm_packus_epi16(low, low);
}
inline __m128i remainders_4(const uint32_t* words) {
  __m128i r = remainders_of(words);
  r = _mm_packs_epi32(r, r);
  return _mm_packus_epi16(r, r);
}

// alphabets[(words[i] >> 1) % 62] into dst[i] for i < len: sixteen at a time, then eight, four,
// and one by one. Reads and writes exactly len words and bytes.
void alphanumeric_from_words(const uint32_t* words, char* dst, int len) {
  int i = 0;
  for (; i + 16 <= len; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), characters_of(remainders_16(words + i)));
  }
  if (i + 8 <= len) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), characters_of(remainders_8(words + i)));
    i += 8;
  }
  if (i + 4 <= len) {
    uint32_t four =
        static_cast<uint32_t>(_mm_cvtsi128_si32(characters_of(remainders_4(words + i))));
    std::memcpy(dst + i, &four, 4);
    i += 4;
  }
  for (; i < len; ++i) dst[i] = RandomGenerator::alphabets[(words[i] >> 1) % 62];
}
#else
void alphanumeric_from_words(const uint32_t* words, char* dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = RandomGenerator::alphabets[(words[i] >> 1) % 62];
}
#endif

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
  static_assert(alphabet_num + 1 == 62, "alphanumeric_from_words maps onto 62 characters");
  map_draws(dst, len, alphanumeric_from_words);
}

void RandomGenerator::generate_random_numer_str(char* dst, int len) {
  fill_from<10>("0123456789", dst, len);
}

void RandomGenerator::generate_random_varchar(char* dst, int a, int b) {
  generate_random_str(dst, generate_random_int(a, b));
}

void RandomGenerator::generate_randome_address(char* street_1, char* street_2, char* city,
                                               char* state, char* zip) {
  generate_random_str(street_1, STREET_LENGTH);
  generate_random_str(street_2, STREET_LENGTH);
  generate_random_str(city, CITY_LENGTH);
  generate_random_varchar(state, STATE_LENGTH, STATE_LENGTH);
  generate_random_varchar(zip, ZIP_LENGTH, ZIP_LENGTH);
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
  name[LASTNAME_LENGTH] = '\0';
}

}  // namespace generator

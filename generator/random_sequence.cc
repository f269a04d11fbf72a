#include "generator/random_sequence.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace generator {

namespace {

constexpr int LAG = RandomSequence::LAG;
constexpr int HISTORY = RandomSequence::HISTORY;
constexpr int SHORT_LAG = 3;
constexpr int WARM_UP = 310;  // words computed and thrown away after seeding

// A polynomial of degree < LAG over the integers mod 2^32, reduced modulo the characteristic
// polynomial x^31 - x^28 - 1 of the recurrence.
using Poly = std::array<uint32_t, LAG>;

// Reduces a product of degree < 2 * LAG using x^31 = x^28 + 1.
Poly reduce(std::array<uint32_t, 2 * LAG - 1>& wide) {
  for (int d = 2 * LAG - 2; d >= LAG; --d) {
    wide[d - SHORT_LAG] += wide[d];
    wide[d - LAG] += wide[d];
  }
  Poly p;
  std::memcpy(p.data(), wide.data(), sizeof p);
  return p;
}

Poly multiply(const Poly& a, const Poly& b) {
  std::array<uint32_t, 2 * LAG - 1> wide{};
  for (int i = 0; i < LAG; ++i) {
    if (a[i] == 0) continue;
    for (int j = 0; j < LAG; ++j) wide[i + j] += a[i] * b[j];
  }
  return reduce(wide);
}

Poly times_x(const Poly& a) {
  Poly p;
  uint32_t top = a[LAG - 1];
  for (int i = LAG - 1; i > 0; --i) p[i] = a[i - 1];
  p[0] = top;
  p[LAG - SHORT_LAG] += top;
  return p;
}

// x^n mod the characteristic polynomial, by repeated squaring.
Poly x_to_the(uint64_t n) {
  Poly result{};
  result[0] = 1;
  Poly square{};
  square[1] = 1;
  while (n != 0) {
    if (n & 1) result = multiply(result, square);
    square = multiply(square, square);
    n >>= 1;
  }
  return result;
}

}  // namespace

void RandomSequence::seed(uint32_t seed) {
  if (seed == 0) seed = 1;
  uint32_t r[LAG + SHORT_LAG + WARM_UP];
  r[0] = seed;
  int64_t word = static_cast<int32_t>(seed);  // seeds from 2^31 on count as negative
  for (int i = 1; i < LAG; ++i) {
    int64_t hi = word / 127773;
    int64_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    r[i] = static_cast<uint32_t>(word);
  }
  for (int i = LAG; i < LAG + SHORT_LAG; ++i) r[i] = r[i - LAG];
  for (int i = LAG + SHORT_LAG; i < LAG + SHORT_LAG + WARM_UP; ++i) {
    r[i] = r[i - LAG] + r[i - SHORT_LAG];
  }
  // The last HISTORY words become the history of an empty batch.
  std::memcpy(words_ + BATCH, r + LAG + SHORT_LAG + WARM_UP - HISTORY, sizeof(uint32_t) * HISTORY);
  index_ = HISTORY + BATCH;
  batch_end_ = 0;
}

void RandomSequence::refill() {
  batch_end_ += BATCH;
  std::memmove(words_, words_ + BATCH, sizeof(uint32_t) * HISTORY);
  uint32_t* w = words_;
#ifdef __SSE2__
  // r[i] = r[i-31] + r[i-3] three words at a time: the three words three back are the last three
  // computed, kept in a register (its fourth lane is a word to be overwritten by the next store),
  // so each three words cost one load, one add and one store.
  __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + HISTORY - 3));
  int i = HISTORY;
  for (; i + 3 <= HISTORY + BATCH; i += 3) {
    previous =
        _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i - 31)), previous);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), previous);
  }
  for (; i < HISTORY + BATCH; ++i) w[i] = w[i - 31] + w[i - 3];
#else
  // r[i] = r[i-31] + r[i-3], with r[i-3], r[i-6] and r[i-9] expanded the same way, is
  // r[i] = r[i-31] + r[i-34] + r[i-37] + r[i-40] + r[i-12]: no term lies closer than 12 words, so
  // the loop runs on vectors of 4 words whose nearest input is exactly one earlier store.
  for (int i = HISTORY; i < HISTORY + BATCH; ++i) {
    w[i] = w[i - 31] + w[i - 34] + w[i - 37] + w[i - 40] + w[i - 12];
  }
#endif
  index_ = HISTORY;
}

void RandomSequence::skip(uint64_t n) {
  uint64_t left_in_batch = static_cast<uint64_t>(HISTORY + BATCH - index_);
  if (n <= left_in_batch) {
    index_ += static_cast<int>(n);
    return;
  }
  if (n < HISTORY) {
    while (n-- > 0) next();
    return;
  }
  // The LAG words before the next draw form a window w; the word d places after the start of w
  // is the combination of w whose coefficients are x^d. The new history is the HISTORY words
  // before the draw n places on, that is d = n + LAG - HISTORY + k for k = 0..HISTORY-1.
  uint32_t window[LAG];
  std::memcpy(window, words_ + index_ - LAG, sizeof window);
  uint64_t next_position = position() + n;
  Poly coefficients = x_to_the(n + LAG - HISTORY);
  for (int k = 0; k < HISTORY; ++k) {
    uint32_t word = 0;
    for (int j = 0; j < LAG; ++j) word += coefficients[j] * window[j];
    words_[BATCH + k] = word;
    coefficients = times_x(coefficients);
  }
  index_ = HISTORY + BATCH;
  batch_end_ = next_position;
}

}  // namespace generator

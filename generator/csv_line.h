#pragma once
// CsvLine formats one CSV line in place: fields joined by commas, ended by LF, integers in
// decimal, floats like printf's %g (six significant digits), text as it stands.
//
// Formatting runs once for every field of 33 million rows, so it is kept cheap: integers two
// digits at a time with no call, text of a known length copied without looking for its end.

#include <charconv>
#include <cstdint>
#include <cstring>

namespace generator {

// Formatting a float is slow, and the generated floats repeat row after row (a few constants, five
// fractions, a few thousand prices), so each thread keeps the texts of the floats it met last.
class FloatTexts {
 public:
  // Writes the text of value at out and returns its end.
  char* write(char* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint32_t slot = (bits * 2654435761u) >> (32 - SLOT_BITS);
    if (length_[slot] == 0 || bits_[slot] != bits) {
      char* end = std::to_chars(text_[slot], text_[slot] + sizeof text_[slot],
                                static_cast<double>(value), std::chars_format::general, 6)
                      .ptr;
      length_[slot] = static_cast<uint8_t>(end - text_[slot]);
      bits_[slot] = bits;
    }
    std::memcpy(out, text_[slot], sizeof text_[slot]);
    return out + length_[slot];
  }

 private:
  static constexpr int SLOT_BITS = 8;
  uint32_t bits_[1 << SLOT_BITS] = {};
  uint8_t length_[1 << SLOT_BITS] = {};  // 0: slot empty
  char text_[1 << SLOT_BITS][16];        // longest text: -1.17549e-38
};

inline thread_local FloatTexts float_texts;

// Writes the decimal digits of value (a '-' first when negative) at out, at most 11 bytes, and
// returns their end; the same text as std::to_chars.
inline char* write_decimal(char* out, int32_t value) {
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  int digits = 1;
  for (uint32_t bound = 10; digits < 10 && magnitude >= bound; bound *= 10) ++digits;
  char* end = out + digits;
  char* next = end;
  while (magnitude >= 100) {
    next -= 2;
    std::memcpy(next, PAIRS + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(next - 2, PAIRS + 2 * magnitude, 2);
  } else {
    next[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

class CsvLine {
 public:
  // Writes from start on; the caller provides room for the whole line.
  explicit CsvLine(char* start) : next_(start) {}

  CsvLine& field(int32_t value) {
    next_ = write_decimal(next_, value);
    *next_++ = ',';
    return *this;
  }
  CsvLine& field(float value) {
    next_ = float_texts.write(next_, value);
    *next_++ = ',';
    return *this;
  }
  CsvLine& field(const char* text) { return field(text, std::strlen(text)); }
  // The first length bytes of text: for fields whose length is fixed.
  CsvLine& field(const char* text, size_t length) {
    std::memcpy(next_, text, length);
    next_ += length;
    *next_++ = ',';
    return *this;
  }

  // Ends the line (the last comma becomes the LF) and returns the end of the line.
  char* finish() {
    next_[-1] = '\n';
    return next_;
  }

 private:
  char* next_;
};

}  // namespace generator

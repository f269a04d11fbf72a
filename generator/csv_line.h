#pragma once
// CsvLine formats one CSV line in place: fields joined by commas, ended by LF, integers in
// decimal, floats like printf's %g (six significant digits), text as it stands.

#include <charconv>
#include <cstdint>
#include <cstring>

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

class CsvLine {
 public:
  // Writes from start on; the caller provides room for the whole line.
  explicit CsvLine(char* start) : next_(start) {}

  CsvLine& field(int32_t value) {
    next_ = std::to_chars(next_, next_ + 11, value).ptr;
    *next_++ = ',';
    return *this;
  }
  CsvLine& field(float value) {
    next_ = float_texts.write(next_, value);
    *next_++ = ',';
    return *this;
  }
  CsvLine& field(const char* text) {
    size_t length = std::strlen(text);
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

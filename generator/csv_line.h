#pragma once
// CsvLine formats one CSV line in place: fields joined by commas, ended by LF, integers in
// decimal, floats like printf's %g (six significant digits), text as it stands.

#include <charconv>
#include <cstdint>
#include <cstring>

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
    next_ =
        std::to_chars(next_, next_ + 32, static_cast<double>(value), std::chars_format::general, 6)
            .ptr;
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

#pragma once
// Where table rows go: byte sinks (memory here, a table's file in table_file.h) and the bounded
// line buffer that the row writers fill.

#include <cstddef>
#include <memory>
#include <string>

namespace generator {

// Takes the bytes of rows as the line buffer hands them over.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes size bytes; a sink that cannot keep them records why and drops them.
  virtual void write(const char* data, size_t size) = 0;
};

// Keeps everything written to it.
class MemorySink : public ByteSink {
 public:
  void write(const char* data, size_t size) override { bytes.append(data, size); }
  std::string bytes;
};

// Collects whole lines and hands them to the sink one full buffer at a time, so a line is never
// split across two writes. Usage: p = line_start(); fill at most MAX_LINE bytes; line_end(p + n).
class LineBuffer {
 public:
  static constexpr size_t MAX_LINE = 512;
  static constexpr size_t DEFAULT_CAPACITY = 1 << 20;

  explicit LineBuffer(ByteSink& sink, size_t capacity = DEFAULT_CAPACITY);
  // Works in the caller's memory, which must outlive the buffer; capacity is at least MAX_LINE.
  LineBuffer(ByteSink& sink, char* memory, size_t capacity);
  ~LineBuffer();  // flushes
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  char* line_start() {
    if (capacity_ - used_ < MAX_LINE) flush();
    return data_ + used_;
  }
  void line_end(char* end) { used_ = static_cast<size_t>(end - data_); }
  void flush();

 private:
  ByteSink& sink_;
  std::unique_ptr<char[]> owned_;
  char* data_;
  size_t capacity_;
  size_t used_ = 0;
};

}  // namespace generator

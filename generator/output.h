#pragma once
// Where table rows go: byte sinks (a file, or memory for tests and parallel blocks) and the
// bounded line buffer that the row writers fill.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The first failure met while writing one table; 0 while all is well.
struct OutputStatus {
  int error = 0;
  bool ok() const { return error == 0; }
  void fail(int errno_value) {
    if (error == 0) error = errno_value;
  }
};

// Writes all size bytes to fd, at offset when it is 0 or more and at the file position otherwise,
// continuing after short writes and interrupted calls. Returns 0, or the errno of the failure.
int write_fully(int fd, const char* data, size_t size, int64_t offset = -1);

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes size bytes; a sink that cannot keep them records why and drops them.
  virtual void write(const char* data, size_t size) = 0;
};

// A file opened for one unit of work. If status already holds a failure, the file is not opened
// and everything is dropped, so a table stops being written at its first failure.
class FileSink : public ByteSink {
 public:
  enum class Mode { kTruncate, kAppend };
  FileSink(const std::string& path, Mode mode, OutputStatus& status);
  ~FileSink() override;  // closes the file; a failed close is recorded
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const char* data, size_t size) override;

 private:
  int fd_ = -1;
  OutputStatus& status_;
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

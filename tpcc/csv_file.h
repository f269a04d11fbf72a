#pragma once
// CsvFile: one of datagen's table files, read in pieces as the load goes, so that memory stays
// bounded whatever the file's size: the header line, the lines that start within a byte range,
// every data line in turn, and the line number of a place in the file (for error messages).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace tpcc {

class CsvFile {
 public:
  CsvFile() = default;
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Opens the file at path and reads its first line; fails with "cannot read PATH: TEXT".
  common::Status open(const std::string& path);

  const std::string& path() const { return path_; }
  size_t size() const { return size_; }
  // The first line without its LF (the header line).
  const std::string& first_line() const { return first_line_; }
  // Where the line after the first one starts (size() when there is none).
  size_t data_start() const { return data_start_; }

  // Reads into buffer the lines that start in [begin, end), each with its LF (the last one of the
  // file may lack it), and sets first_offset to where the first of them starts in the file.
  // begin lies in [data_start(), size()]. May be called from several threads at once.
  common::Status read_lines(size_t begin, size_t end, std::string& buffer,
                            size_t& first_offset) const;

  // Calls each_line for every data line (without its LF, empty lines included) in file order,
  // reading a piece at a time, until it returns false.
  common::Status for_each_line(const std::function<bool(std::string_view)>& each_line) const;

  // The number (from 1) of the line that holds byte offset; 0 when the file cannot be read.
  long line_number_at(size_t offset) const;

 private:
  // Reads size bytes at offset (fewer at the end of the file) and appends them to buffer.
  common::Status read_at(size_t offset, size_t size, std::string& buffer) const;

  int fd_ = -1;
  size_t size_ = 0;
  size_t data_start_ = 0;
  std::string first_line_;
  std::string path_;
};

// Fails, saying where, when the file holds a NUL byte: the byte that ends a statement on the
// wire, so that a field holding one would cut its statement in two. The message is "line L of
// PATH, column C (NAME): a NUL byte, which no statement can carry", NAME the header's C-th field.
common::Status refuse_nul_bytes(const CsvFile& file);

// The comma-separated fields of line (no quoting: datagen never quotes).
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// True when field is a decimal number: an optional sign, digits with an optional fraction, and
// an optional exponent.
bool is_number(std::string_view field);

}  // namespace tpcc

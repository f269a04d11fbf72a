#pragma once
// CsvFile: one of datagen's table files, mapped read-only, with the helpers the load needs: where
// the data lines start, the fields of a line, and the line number of a place in the file (for
// error messages).

#include <cstddef>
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

  // Maps the file at path; fails with "cannot read PATH: TEXT".
  common::Status open(const std::string& path);

  std::string_view text() const { return {data_, size_}; }
  const std::string& path() const { return path_; }
  // The first line without its LF (the header line).
  std::string_view first_line() const;
  // Where the line after the first one starts (size() when there is none).
  size_t data_start() const;
  // The number (from 1) of the line that holds byte offset.
  long line_number_at(size_t offset) const;

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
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

#pragma once
// Test-only: the summary of a table's file (line count, size, first and last lines, a digest of the
// content with its date-time stamps masked) computed as the bytes stream by, in pieces of any size,
// so that a full population can be checked as it is made, without being stored.

#include <cstddef>
#include <cstdint>
#include <string>

namespace generator {

struct TableSummary {
  uint64_t bytes = 0;
  uint64_t lines = 0;  // the header line included
  std::string header;
  std::string first, last;  // the first data line and the last line, stamps masked
  uint64_t digest = 0;      // of every line, stamps masked (see TableSummarizer)
  bool warehouses_in_order = true;
};

bool operator==(const TableSummary& a, const TableSummary& b);

// Summarizes one table's lines as they come.
class TableSummarizer {
 public:
  // warehouse_column: the column (from 0) holding the warehouse number, or -1; every 997th data
  // line is checked to hold a number in 1..50 no smaller than the one before. stamp_column: the
  // column holding a date-time stamp, or -1; its 19 characters count as "T" in first, last and
  // the digest, so that runs made at different times summarize alike.
  TableSummarizer(int warehouse_column, int stamp_column)
      : warehouse_column_(warehouse_column), stamp_column_(stamp_column) {}

  // Takes the next size bytes of the file; a line may be split across calls.
  void add(const char* data, size_t size);
  // The summary of everything added; a last line without LF counts as a line.
  TableSummary finish();

 private:
  void add_line(const char* line, size_t length);  // without the LF
  void hash(const char* data, size_t size);
  std::string masked(const char* line, size_t length) const;  // the stamp as "T"

  int warehouse_column_;
  int stamp_column_;
  int last_warehouse_ = 1;
  std::string partial_;  // the start of a line split across calls
  TableSummary summary_;
  uint64_t state_ = 0x243F6A8885A308D3ull;
  uint64_t word_ = 0;  // bytes hashed but not yet a whole word, in its low bytes
  int word_bytes_ = 0;
};

// The summary of the file at path, read in pieces; the summary of an empty file when it cannot
// be read.
TableSummary summarize_file(const std::string& path, int warehouse_column, int stamp_column);

}  // namespace generator

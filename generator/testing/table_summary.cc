/*
 * Reduces a table's bytes to a small comparable summary as they stream by. add() cuts the pieces
 * into lines, keeping an unfinished one in partial_, and add_line() counts each line, hashes it
 * with its stamp masked and samples the warehouse column. state_, word_ and word_bytes_ together
 * are the running digest, carried from call to call. finish() comes last, since it takes an
 * unfinished line as a whole one.
 */
#include "generator/testing/table_summary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace generator {

namespace {

constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
constexpr size_t STAMP_LENGTH = 19;  // "YYYY-MM-DD hh:mm:ss"

// Where column `column` of the line starts, or null when it has fewer columns.
const char* column_start(const char* line, const char* end, int column) {
  // Every comma counts as a separator, quoted or not: in "7,ab,c" column 2 starts at "c" and
  // column 3 gives null.
  const char* start = line;
  for (int i = 0; i < column; ++i) {
    const char* comma = static_cast<const char*>(std::memchr(start, ',', end - start));
    if (comma == nullptr) return nullptr;
    start = comma + 1;
  }
  return start;
}

}  // namespace

bool operator==(const TableSummary& a, const TableSummary& b) {
  return a.bytes == b.bytes && a.lines == b.lines && a.header == b.header && a.first == b.first &&
         a.last == b.last && a.digest == b.digest && a.warehouses_in_order == b.warehouses_in_order;
}

// Eight bytes at a time: the digest depends on the bytes in order, not on how they were split.
void TableSummarizer::hash(const char* data, size_t size) {
  // Fills the word left by the last call first, each byte above the earlier ones as a
  // little-endian load would place it, so "ab" then "cdefgh" mixes the same word as "abcdefgh" at
  // once.
  while (size > 0 && word_bytes_ != 0) {
    word_ |= static_cast<uint64_t>(static_cast<unsigned char>(*data++)) << (8 * word_bytes_);
    --size;
    if (++word_bytes_ == 8) {
      state_ = (state_ ^ word_) * MULTIPLIER;
      state_ ^= state_ >> 29;
      word_ = 0;
      word_bytes_ = 0;
    }
  }
  for (; size >= 8; data += 8, size -= 8) {
    uint64_t word;
    std::memcpy(&word, data, 8);
    state_ = (state_ ^ word) * MULTIPLIER;
    state_ ^= state_ >> 29;
  }
  // Any bytes left here number at most seven and find word_ empty, so they cannot complete a word;
  // they wait for the next call or for finish().
  for (; size > 0; --size) {
    word_ |= static_cast<uint64_t>(static_cast<unsigned char>(*data++)) << (8 * word_bytes_++);
  }
}

std::string TableSummarizer::masked(const char* line, size_t length) const {
  const char* end = line + length;
  const char* stamp = stamp_column_ < 0 ? nullptr : column_start(line, end, stamp_column_);
  if (stamp == nullptr || static_cast<size_t>(end - stamp) < STAMP_LENGTH) {
    return std::string(line, length);
  }
  std::string text(line, stamp);
  text += 'T';
  text.append(stamp + STAMP_LENGTH, end);
  return text;
}

void TableSummarizer::add_line(const char* line, size_t length) {
  const char* end = line + length;
  summary_.bytes += length + 1;
  const char* stamp = nullptr;
  // The header is hashed unmasked, and so is a line with under 19 characters from the stamp on.
  // "5,2024-01-02 03:04:05,x" goes in as "5,", "T" and ",x".
  if (stamp_column_ >= 0 && summary_.lines > 0) {
    stamp = column_start(line, end, stamp_column_);
    if (stamp != nullptr && static_cast<size_t>(end - stamp) < STAMP_LENGTH) stamp = nullptr;
  }
  if (stamp == nullptr) {
    hash(line, length);
  } else {
    hash(line, static_cast<size_t>(stamp - line));
    hash("T", 1);
    hash(stamp + STAMP_LENGTH, static_cast<size_t>(end - stamp) - STAMP_LENGTH);
  }
  hash("\n", 1);

  if (summary_.lines == 0) {
    summary_.header.assign(line, length);
  } else if (summary_.lines % 997 == 1) {
    if (summary_.lines == 1) summary_.first = masked(line, length);
    if (warehouse_column_ >= 0) {
      const char* number = column_start(line, end, warehouse_column_);
      int warehouse = number != nullptr ? std::atoi(number) : 0;
      if (warehouse < last_warehouse_ || warehouse > 50) summary_.warehouses_in_order = false;
      last_warehouse_ = warehouse;
    }
  }
  ++summary_.lines;
}

void TableSummarizer::add(const char* data, size_t size) {
  const char* end = data + size;
  if (!partial_.empty()) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', size));
    if (lf == nullptr) {
      partial_.append(data, size);
      return;
    }
    partial_.append(data, lf);
    add_line(partial_.data(), partial_.size());
    if (summary_.lines > 1) summary_.last = masked(partial_.data(), partial_.size());
    partial_.clear();
    data = lf + 1;
  }
  const char* last_line = nullptr;
  size_t last_length = 0;
  while (data < end) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', end - data));
    if (lf == nullptr) {
      partial_.assign(data, end);
      break;
    }
    add_line(data, static_cast<size_t>(lf - data));
    last_line = data;
    last_length = static_cast<size_t>(lf - data);
    data = lf + 1;
  }
  // Masked once a call, not once a line, since it builds a string.
  if (last_line != nullptr && summary_.lines > 1) summary_.last = masked(last_line, last_length);
}

TableSummary TableSummarizer::finish() {
  if (!partial_.empty()) {
    add_line(partial_.data(), partial_.size());
    if (summary_.lines > 1) summary_.last = masked(partial_.data(), partial_.size());
    // For "a\nb" add_line() came to 4 bytes, and this makes it 3. The digest still differs from
    // that of "a\nb\n", because the byte count is mixed in below.
    summary_.bytes -= 1;  // it had no LF
    partial_.clear();
  }
  TableSummary summary = summary_;
  uint64_t state = state_;
  // The count of leftover bytes tells a tail ending in zero bytes from a shorter one.
  if (word_bytes_ > 0) state = ((state ^ word_) * MULTIPLIER) ^ static_cast<uint64_t>(word_bytes_);
  summary.digest = (state ^ summary.bytes) * MULTIPLIER;
  return summary;
}

TableSummary summarize_file(const std::string& path, int warehouse_column, int stamp_column) {
  TableSummarizer summarizer(warehouse_column, stamp_column);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    constexpr size_t CHUNK = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[CHUNK]);
    for (ssize_t got; (got = read(fd, buffer.get(), CHUNK)) > 0;) {
      summarizer.add(buffer.get(), static_cast<size_t>(got));
    }
    close(fd);
  }
  return summarizer.finish();
}

}  // namespace generator

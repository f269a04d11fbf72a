/*
 * Reads a large comma-separated text file in pieces and hands out whole lines. open() has to come
 * first: it sets the descriptor, the size and the start of the data, and the const methods only
 * read these afterwards. File content is fetched through read_at(), which takes its position as an
 * argument, so no call depends on where another one stopped. read_lines() turns a byte range into
 * whole lines, for_each_line() walks the data with it, and refuse_nul_bytes() builds its check on
 * that walk.
 */
#include "tpcc/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/error_text.h"

namespace tpcc {

namespace {

// What is read at once: a line of datagen's is far shorter.
constexpr size_t READ_BYTES = 1 << 20;

}  // namespace

CsvFile::~CsvFile() {
  // fd_ is -1 until open() gets a descriptor, so an object that was never opened closes nothing.
  if (fd_ >= 0) close(fd_);
}

common::Status CsvFile::open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd_ < 0 || fstat(fd_, &status) != 0) {
    return common::Status::failure(common::system_error("cannot read " + path));
  }
  if (!S_ISREG(status.st_mode)) {
    return common::Status::failure("cannot read " + path + ": not a regular file");
  }
  // The size is taken once: lines appended later are not seen, and a file that gets shorter makes
  // read_at() fail.
  size_ = static_cast<size_t>(status.st_size);
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::string start;
  // A header longer than one piece is collected piece by piece until its LF turns up or the file
  // ends.
  for (size_t offset = 0; offset < size_; offset += READ_BYTES) {
    common::Status read = read_at(offset, READ_BYTES, start);
    if (!read.ok()) return read;
    if (start.find('\n') != std::string::npos) break;
  }
  size_t newline = start.find('\n');
  first_line_ = start.substr(0, newline);
  // Without an LF the whole file is the header, and data_start_ equals size_, so that loops over
  // the data run zero times. An empty file ends up the same way, with an empty header.
  data_start_ = newline == std::string::npos ? size_ : newline + 1;
  return common::Status();
}

common::Status CsvFile::read_at(size_t offset, size_t size, std::string& buffer) const {
  // Clamps the request to the file: with size_ 100, 50 bytes at offset 80 become 20, and an offset
  // at or past the end gives 0 bytes and success.
  size = std::min(size, size_ - std::min(offset, size_));
  size_t old_size = buffer.size();
  buffer.resize(old_size + size);
  size_t done = 0;
  while (done < size) {
    ssize_t got =
        pread(fd_, buffer.data() + old_size + done, size - done, static_cast<off_t>(offset + done));
    // pread may be interrupted or return fewer bytes than asked for, so the loop goes on from done
    // until the request is filled.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Drops the part of the buffer that was never filled, leaving only bytes that came from the
      // file.
      buffer.resize(old_size + done);
      if (got == 0) return common::Status::failure("cannot read " + path_ + ": the file shrank");
      return common::Status::failure(common::system_error("cannot read " + path_));
    }
    done += static_cast<size_t>(got);
  }
  return common::Status();
}

// A line belongs to the range that holds its first byte, so adjacent ranges give each line exactly
// once. Take a 3-byte header and the lines "1,a" at 3 and "2,b" at 7: the range [5, 9) reads from
// 4, skips 3 bytes through the LF at 6, reads on past 9 for the rest of "2,b", and sets
// first_offset to 7.
common::Status CsvFile::read_lines(size_t begin, size_t end, std::string& buffer,
                                   size_t& first_offset) const {
  buffer.clear();
  end = std::min(end, size_);
  // The byte before begin tells whether a line starts at begin.
  size_t from = begin > data_start_ ? begin - 1 : begin;
  if (from >= end) {
    first_offset = end;
    return common::Status();
  }
  common::Status read = read_at(from, end - from, buffer);
  if (!read.ok()) return read;
  size_t skip = 0;
  if (from < begin) {
    size_t newline = buffer.find('\n');
    skip = newline == std::string::npos ? buffer.size() : newline + 1;
  }
  if (skip == buffer.size()) {  // no line starts in the range
    buffer.clear();
    first_offset = end;
    return common::Status();
  }
  // The last line goes on to its LF.
  for (size_t offset = end; buffer.back() != '\n' && offset < size_; offset += READ_BYTES) {
    size_t before = buffer.size();
    read = read_at(offset, READ_BYTES, buffer);
    if (!read.ok()) return read;
    // The search starts at the new bytes, since the LFs before them end earlier lines of the
    // range.
    size_t newline = buffer.find('\n', before);
    if (newline != std::string::npos) buffer.resize(newline + 1);
  }
  buffer.erase(0, skip);
  first_offset = from + skip;
  return common::Status();
}

common::Status CsvFile::for_each_line(
    const std::function<bool(std::string_view)>& each_line) const {
  std::string buffer;
  size_t first = 0;
  for (size_t begin = data_start_; begin < size_; begin += READ_BYTES) {
    common::Status read = read_lines(begin, begin + READ_BYTES, buffer, first);
    if (!read.ok()) return read;
    std::string_view text = buffer;
    for (size_t pos = 0; pos < text.size();) {
      size_t newline = text.find('\n', pos);
      if (newline == std::string_view::npos) newline = text.size();
      // Stopping early counts as success. The view points into buffer, which the next piece
      // overwrites, so each_line must copy what it wants to keep.
      if (!each_line(text.substr(pos, newline - pos))) return common::Status();
      pos = newline + 1;
    }
  }
  return common::Status();
}

long CsvFile::line_number_at(size_t offset) const {
  long line = 1;
  std::string buffer;
  for (size_t at = 0; at < std::min(offset, size_); at += READ_BYTES) {
    buffer.clear();
    if (!read_at(at, std::min(READ_BYTES, offset - at), buffer).ok()) return 0;
    // Counts the LFs before offset, so an LF itself still belongs to the line it ends.
    line += static_cast<long>(std::count(buffer.begin(), buffer.end(), '\n'));
  }
  return line;
}

common::Status refuse_nul_bytes(const CsvFile& file) {
  long line_number = 1;  // the header's
  long found_line = 0;
  size_t column = 0;
  common::Status read = file.for_each_line([&](std::string_view line) {
    ++line_number;
    size_t nul = line.find('\0');
    if (nul == std::string_view::npos) return true;
    found_line = line_number;
    // The commas before the NUL give the column: two of them put it in column 3.
    column = 1 + static_cast<size_t>(std::count(line.begin(), line.begin() + nul, ','));
    return false;
  });
  if (!read.ok()) return read;
  if (found_line == 0) return common::Status();
  std::vector<std::string_view> names;
  split_fields(file.first_line(), names);
  std::string name = column <= names.size() ? std::string(names[column - 1]) : "beyond the header";
  return common::Status::failure("line " + std::to_string(found_line) + " of " + file.path() +
                                 ", column " + std::to_string(column) + " (" + name +
                                 "): a NUL byte, which no statement can carry");
}

// Empty fields are kept: "a,,b" gives three fields, "a," two, and an empty line one empty field.
// The views point into line's storage and are valid only as long as it is.
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  while (true) {
    size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

// The whole field has to match, so spaces around a number are refused. "5.", ".5" and "-1.5e+3"
// pass; an empty field, "-", "." and "1e" do not. The size of the value is not checked.
bool is_number(std::string_view field) {
  size_t i = 0;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
  size_t digits = 0;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
    size_t exponent = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == field.size();
}

}  // namespace tpcc

#include "tpcc/csv_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/error_text.h"

namespace tpcc {

CsvFile::~CsvFile() {
  if (data_ != nullptr && size_ > 0) munmap(const_cast<char*>(data_), size_);
}

common::Status CsvFile::open(const std::string& path) {
  path_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    common::Status failed = common::Status::failure(common::system_error("cannot read " + path));
    if (fd >= 0) close(fd);
    return failed;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return common::Status::failure("cannot read " + path + ": not a regular file");
  }
  size_ = static_cast<size_t>(status.st_size);
  if (size_ > 0) {
    void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      common::Status failed = common::Status::failure(common::system_error("cannot read " + path));
      close(fd);
      size_ = 0;
      return failed;
    }
    madvise(mapped, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(mapped);
  }
  close(fd);
  return common::Status();
}

std::string_view CsvFile::first_line() const {
  std::string_view all = text();
  return all.substr(0, all.find('\n'));
}

size_t CsvFile::data_start() const {
  size_t end = text().find('\n');
  return end == std::string_view::npos ? size_ : end + 1;
}

long CsvFile::line_number_at(size_t offset) const {
  return 1 + static_cast<long>(std::count(data_, data_ + std::min(offset, size_), '\n'));
}

common::Status refuse_nul_bytes(const CsvFile& file) {
  std::string_view text = file.text();
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return common::Status();
  size_t line_start = text.rfind('\n', nul);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  size_t column =
      1 + static_cast<size_t>(std::count(text.begin() + line_start, text.begin() + nul, ','));
  std::vector<std::string_view> names;
  split_fields(file.first_line(), names);
  std::string name = column <= names.size() ? std::string(names[column - 1]) : "beyond the header";
  return common::Status::failure("line " + std::to_string(file.line_number_at(nul)) + " of " +
                                 file.path() + ", column " + std::to_string(column) + " (" + name +
                                 "): a NUL byte, which no statement can carry");
}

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

#include "generator/table_file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/error_text.h"

namespace generator {

namespace {

// Writes all size bytes to fd, at offset when it is 0 or more and at the file position otherwise,
// continuing after short writes and interrupted calls. Returns 0, or the errno of the failure.
int write_fully(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    ssize_t written = offset < 0 ? ::write(fd, data, size) : pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
    if (offset >= 0) offset += written;
  }
  return 0;
}

}  // namespace

TableFile::~TableFile() { close(); }

void TableFile::open(const std::string& path, int mode_flags) {
  close();
  path_ = path;
  if (!ok()) return;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode_flags, 0666);
  if (fd_ < 0) fail(errno);
}

void TableFile::create(const std::string& path, const char* header) {
  open(path, O_TRUNC);
  std::string line = std::string(header) + '\n';
  header_size_ = static_cast<int64_t>(line.size());
  write(line.data(), line.size());
}

void TableFile::reserve(int64_t size) {
  if (fd_ < 0 || !ok()) return;
  reserved_ = fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
}

void TableFile::open_for_append(const std::string& path) { open(path, O_APPEND); }

void TableFile::close() {
  if (fd_ < 0) return;
  // Cutting the file at its own size frees what was allocated beyond it.
  struct stat info {};
  if (reserved_ && fstat(fd_, &info) == 0 && ftruncate(fd_, info.st_size) != 0) fail(errno);
  reserved_ = false;
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
}

void TableFile::write(const char* data, size_t size) {
  if (fd_ < 0 || !ok()) return;
  if (int error = write_fully(fd_, data, size, -1)) fail(error);
}

void TableFile::write_at(const char* data, size_t size, int64_t row_offset) {
  if (fd_ < 0 || !ok()) return;
  if (int error = write_fully(fd_, data, size, header_size_ + row_offset)) fail(error);
}

void TableFile::fail(int errno_value) {
  int none = 0;
  error_.compare_exchange_strong(none, errno_value);
}

bool TableFile::report() const {
  if (ok()) return true;
  std::fprintf(stderr, "datagen: %s\n",
               common::system_error("cannot write " + path_, error()).c_str());
  return false;
}

}  // namespace generator

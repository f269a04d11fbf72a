#include "generator/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

FileSink::FileSink(const std::string& path, Mode mode, OutputStatus& status) : status_(status) {
  if (!status_.ok()) return;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kTruncate ? O_TRUNC : O_APPEND);
  fd_ = open(path.c_str(), flags, 0666);
  if (fd_ < 0) status_.fail(errno);
}

FileSink::~FileSink() {
  if (fd_ >= 0 && close(fd_) != 0) status_.fail(errno);
}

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

void FileSink::write(const char* data, size_t size) {
  if (fd_ < 0 || !status_.ok()) return;
  if (int error = write_fully(fd_, data, size)) status_.fail(error);
}

LineBuffer::LineBuffer(ByteSink& sink, size_t capacity)
    : sink_(sink), owned_(new char[capacity]), data_(owned_.get()), capacity_(capacity) {}

LineBuffer::LineBuffer(ByteSink& sink, char* memory, size_t capacity)
    : sink_(sink), data_(memory), capacity_(capacity) {}

LineBuffer::~LineBuffer() { flush(); }

void LineBuffer::flush() {
  if (used_ > 0) sink_.write(data_, used_);
  used_ = 0;
}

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

void FileSink::write(const char* data, size_t size) {
  if (fd_ < 0 || !status_.ok()) return;
  while (size > 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      status_.fail(errno);
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

LineBuffer::LineBuffer(ByteSink& sink, size_t capacity)
    : sink_(sink), data_(new char[capacity]), capacity_(capacity) {}

LineBuffer::~LineBuffer() { flush(); }

void LineBuffer::flush() {
  if (used_ > 0) sink_.write(data_.get(), used_);
  used_ = 0;
}

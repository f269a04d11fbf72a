#include "conctest/run_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "conctest/error_text.h"

FileOutput::~FileOutput() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileOutput::open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return fail("open", errno);
  return true;
}

bool FileOutput::write(std::string_view text) {
  if (fd_ < 0) return false;
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write", n < 0 ? errno : EIO);
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool FileOutput::close() {
  if (fd_ < 0) return failure_.empty();
  int result = ::close(fd_);
  fd_ = -1;
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (result < 0 && errno != EINTR) return fail("write", errno);
  return failure_.empty();
}

bool FileOutput::fail(const std::string& what, int error_number) {
  if (failure_.empty())
    failure_ = "conctest: cannot " + what + " " + path_ + ": " + error_text(error_number);
  return false;
}

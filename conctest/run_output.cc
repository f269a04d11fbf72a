#include "conctest/run_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/error_text.h"

FileOutput::~FileOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool FileOutput::open(const std::string& path, bool replace) {
  path_ = path;
  struct stat info;
  if (replace && (stat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode))) {
    temporary_ = path + ".tmp-" + std::to_string(getpid());
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      temporary_.clear();
      return fail("open", errno);
    }
    return true;
  }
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
  if (fd_ >= 0) {
    int result = ::close(fd_);
    fd_ = -1;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (result < 0 && errno != EINTR) fail("write", errno);
  }
  if (!temporary_.empty()) {
    if (failure_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0) fail("write", errno);
    if (!failure_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }
  return failure_.empty();
}

bool FileOutput::fail(const std::string& what, int error_number) {
  if (failure_.empty())
    failure_ = "conctest: cannot " + what + " " + path_ + ": " + common::error_text(error_number);
  return false;
}

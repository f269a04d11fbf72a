/*
 * Writes a report straight to a descriptor. open() chooses between writing in place and writing a
 * temporary file, and close() renames that file or removes it. All steps share failure_, which
 * keeps the first error and decides whether the rename happens. Without close(), the destructor
 * discards a replacing file.
 */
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

common::Status FileOutput::open(const std::string& path, bool replace) {
  path_ = path;
  struct stat info;
  // An existing path that is not a regular file, such as a device, is opened in place, because a
  // rename would put a plain file where it stood.
  if (replace && (stat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode))) {
    temporary_ = path + ".tmp-" + std::to_string(getpid());
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      // Cleared so that the destructor does not unlink a file this object never opened.
      temporary_.clear();
      fail("open", errno);
      return failure_;
    }
    return {};
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) fail("open", errno);
  return failure_;
}

common::Status FileOutput::write(std::string_view text) {
  if (fd_ < 0) fail("write", EBADF);
  if (!failure_.ok()) return failure_;
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("write", n < 0 ? errno : EIO);
      return failure_;
    }
    // A write may take only part of the text, so the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

common::Status FileOutput::close() {
  if (fd_ >= 0) {
    int result = ::close(fd_);
    // Reset at once, so the destructor cannot close a number that may since belong to another
    // file.
    fd_ = -1;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (result < 0 && errno != EINTR) fail("write", errno);
  }
  if (!temporary_.empty()) {
    if (failure_.ok() && rename(temporary_.c_str(), path_.c_str()) != 0) fail("write", errno);
    if (!failure_.ok()) unlink(temporary_.c_str());
    temporary_.clear();
  }
  return failure_;
}

void FileOutput::fail(const std::string& what, int error_number) {
  if (failure_.ok()) {
    failure_ = common::Status::failure("conctest: cannot " + what + " " + path_ + ": " +
                                       common::error_text(error_number));
  }
}

#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/error_text.h"

namespace common {

namespace {

// Writes all of text to fd; false with errno set when a write fails.
bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A name beside path for the file that replaces it: unique among the threads and processes that
// may write the same path at once.
std::string temporary_beside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

Status read_whole_file(const std::string& path, std::string& content, bool& found) {
  found = false;
  content.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the file is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Status();
    return Status::failure(system_error("cannot read " + path));
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    Status failed = Status::failure(system_error("cannot read " + path));
    close(fd);
    return failed;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Status::failure("cannot read " + path + ": not a regular file");
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Status failed = Status::failure(system_error("cannot read " + path));
      close(fd);
      return failed;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  found = true;
  return Status();
}

Status write_whole_file(const std::string& path, const std::string& content) {
  std::string temporary = temporary_beside(path);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  bool written = fd >= 0 && write_all(fd, content);
  int saved_errno = errno;
  if (fd >= 0 && close(fd) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    saved_errno = errno;
  }
  if (written) return Status();
  if (fd >= 0) unlink(temporary.c_str());
  return Status::failure(system_error("cannot write " + path, saved_errno));
}

}  // namespace common

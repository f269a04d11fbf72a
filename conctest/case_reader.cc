#include "conctest/case_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/error_text.h"
#include "conctest/case_parser.h"

namespace {

using common::error_text;
using common::Status;

// Reads at most limit + 1 bytes of fd into text, so that a larger file shows as such without
// being read whole. A failed read fails with the system's text of its error.
Status read_bounded(int fd, size_t limit, std::string& text) {
  struct stat info;
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    text.reserve(static_cast<size_t>(info.st_size) < limit ? static_cast<size_t>(info.st_size) + 1
                                                           : limit + 1);
  }
  char chunk[65536];
  while (text.size() <= limit) {
    size_t want = limit + 1 - text.size();
    if (want > sizeof chunk) want = sizeof chunk;
    ssize_t got = read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::failure(error_text(errno));
    if (got == 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return {};
}

}  // namespace

Status read_case_file(const std::string& path, CaseFile& out) {
  auto cannot_read = [&path](const std::string& why) {
    return Status::failure("conctest: cannot read " + path + ": " + why);
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer; anything but a regular file is refused.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return cannot_read(error_text(errno));
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int saved = errno;
    close(fd);
    if (S_ISREG(info.st_mode)) return cannot_read(error_text(saved));
    return cannot_read(S_ISDIR(info.st_mode) ? error_text(EISDIR) : "not a regular file");
  }
  std::string text;
  Status read = read_bounded(fd, MAX_CASE_FILE_BYTES, text);
  close(fd);
  if (!read.ok()) return cannot_read(read.message());
  if (text.size() > MAX_CASE_FILE_BYTES) {
    return cannot_read("larger than " + std::to_string(MAX_CASE_FILE_BYTES) +
                       " bytes (64 MiB), the limit for a case file");
  }
  Status parsed = parse_case(text, out);
  if (!parsed.ok()) return Status::failure("conctest: " + path + ":" + parsed.message());
  return {};
}

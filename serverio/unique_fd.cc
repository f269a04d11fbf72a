#include "serverio/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace serverio {

void UniqueFd::reset(int fd) {
  // close() is not retried: on Linux the descriptor is released even when close is interrupted.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd < 0 ? -1 : fd;
}

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end, int flags) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | flags) != 0) return false;
  read_end.reset(ends[0]);
  write_end.reset(ends[1]);
  return true;
}

}  // namespace serverio

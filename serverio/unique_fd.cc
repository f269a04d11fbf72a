#include "serverio/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/error_text.h"

namespace serverio {

void UniqueFd::reset(int fd) {
  // close() is not retried: on Linux the descriptor is released even when close is interrupted.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd < 0 ? -1 : fd;
}

common::Result<Pipe> make_pipe(int flags) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | flags) != 0) {
    return common::Status::failure(common::system_error("cannot make a pipe", errno), errno);
  }
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace serverio

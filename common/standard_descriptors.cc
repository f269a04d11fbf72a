#include "common/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace common {

bool ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Descriptors below fd are open by now, so open takes fd itself, the lowest free one.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return false;
  }
  return true;
}

}  // namespace common

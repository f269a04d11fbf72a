/*
 * Opens non-blocking, close-on-exec listening sockets on a Unix-domain path or an IPv4 address,
 * reads back the address a socket got, and accepts connections. Errors come back as a Status
 * carrying the errno value; the two listen functions also tell through failed_step whether making
 * the socket or a later step failed.
 */
#include "serverio/listen_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error_text.h"

namespace serverio {
namespace {

using common::Status;
using common::system_error;

// A failed listen at step, its Status of kind.
Status fail(ListenStep step, ListenStep* failed_step, common::StatusKind kind,
            const std::string& what, int error_number) {
  // Written on failure only, so after a success the caller's variable still holds its earlier
  // value.
  if (failed_step != nullptr) *failed_step = step;
  return Status::of_kind(kind, system_error(what, error_number), error_number);
}

}  // namespace

common::Result<UniqueFd> listen_unix(const std::string& path, const UnixListenOptions& options,
                                     ListenStep* failed_step) {
  using common::StatusKind;
  const std::string listen_what = "cannot listen on unix socket " + path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // On Linux sun_path has 108 bytes: a path of 107 fits with its closing NUL, already there from
  // the zeroed address, and one of 108 is refused.
  if (path.size() >= sizeof(address.sun_path)) {
    return fail(ListenStep::LISTEN, failed_step, StatusKind::BAD_INPUT, listen_what, ENAMETOOLONG);
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return fail(ListenStep::SOCKET, failed_step, StatusKind::FAILED, "cannot create unix socket",
                errno);
  }
  // bind() fails with EADDRINUSE on any existing path, even a socket file that no process listens
  // on any more.
  if (options.replace_existing) unlink(path.c_str());
  // The socket file takes its mode from the umask; the umask is the only way to have bind()
  // create it with the right mode, with no moment at which others could connect.
  const mode_t saved_umask = options.owner_only ? umask(S_IXUSR | S_IRWXG | S_IRWXO) : 0;
  // With owner_only the mask is 0177, so the file gets 0777 & ~0177 = 0600.
  const int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int bind_errno = errno;
  // Restored before the result is examined, so a failed bind() does not leave the whole process
  // with the narrow mask.
  if (options.owner_only) umask(saved_umask);
  if (bound != 0) {
    return fail(ListenStep::LISTEN, failed_step, StatusKind::FAILED, listen_what, bind_errno);
  }
  if (listen(fd.get(), options.backlog) != 0) {
    // Saved first because unlink() may overwrite errno.
    const int listen_errno = errno;
    unlink(path.c_str());  // the file this call made
    return fail(ListenStep::LISTEN, failed_step, StatusKind::FAILED, listen_what, listen_errno);
  }
  return fd;
}

common::Result<UniqueFd> listen_tcp(const sockaddr_in& address, int backlog,
                                    const std::string& name, ListenStep* failed_step) {
  using common::StatusKind;
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return fail(ListenStep::SOCKET, failed_step, StatusKind::FAILED, "cannot create TCP socket",
                errno);
  }
  const int on = 1;
  // Lets a restarted server bind its port while old connections linger in TIME_WAIT.
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd.get(), backlog) != 0) {
    return fail(ListenStep::LISTEN, failed_step, StatusKind::FAILED, "cannot listen on " + name,
                errno);
  }
  return fd;
}

// Tells the port after listen_tcp() was given port 0, for which the kernel picks a free one. The
// fields stay in network byte order.
common::Result<sockaddr_in> bound_address(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Status::failure(system_error("cannot read the socket's address", errno), errno);
  }
  return address;
}

common::Result<UniqueFd> accept_connection(int listen_fd) {
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
  // are asked for again here.
  UniqueFd fd(accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (fd.valid()) return fd;
  const int error = errno;
  // EINTR has a kind of its own, so a caller can simply try again. Anything else is FAILED,
  // including EAGAIN when no connection is waiting, and is told apart by its errno value.
  return Status::of_kind(
      error == EINTR ? common::StatusKind::INTERRUPTED : common::StatusKind::FAILED,
      system_error("cannot accept a connection", error), error);
}

}  // namespace serverio

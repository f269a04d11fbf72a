/*
 * Opens non-blocking listening sockets and accepts connections from them. Both listen functions
 * create, bind and listen in that order, and a step that fails returns through fail() with the
 * step and its errno recorded. Success resets the error, so a caller can reuse one ListenError for
 * several calls.
 */
#include "serverio/listen_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serverio {
namespace {

UniqueFd fail(ListenError& error, ListenFailure failure, int error_number) {
  error.failure = failure;
  error.error_number = error_number;
  return UniqueFd();
}

}  // namespace

UniqueFd listen_unix(const std::string& path, const UnixListenOptions& options,
                     ListenError& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    return fail(error, ListenFailure::PATH_TOO_LONG, ENAMETOOLONG);
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail(error, ListenFailure::SOCKET, errno);
  if (options.replace_existing) unlink(path.c_str());
  // The socket file takes its mode from the umask; the umask is the only way to have bind()
  // create it with the right mode, with no moment at which others could connect.
  const mode_t saved_umask = options.owner_only ? umask(S_IXUSR | S_IRWXG | S_IRWXO) : 0;
  // With owner_only the mask is 0177, so the 0777 that bind() starts from becomes 0600.
  const int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int bind_errno = errno;
  // Restored before the result is checked, so that a failed bind() does not leave the process with
  // the narrow mask.
  if (options.owner_only) umask(saved_umask);
  // The path is not unlinked here: after a failed bind() a file at it belongs to someone else.
  if (bound != 0) return fail(error, ListenFailure::LISTEN, bind_errno);
  if (listen(fd.get(), options.backlog) != 0) {
    // Saved first, because unlink() may overwrite errno.
    const int listen_errno = errno;
    unlink(path.c_str());  // the file this call made
    return fail(error, ListenFailure::LISTEN, listen_errno);
  }
  error = ListenError{};
  return fd;
}

UniqueFd listen_tcp(const sockaddr_in& address, int backlog, ListenError& error) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail(error, ListenFailure::SOCKET, errno);
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd.get(), backlog) != 0) {
    // errno is read while fd still exists, before its cleanup on return could change the value.
    return fail(error, ListenFailure::LISTEN, errno);
  }
  error = ListenError{};
  return fd;
}

bool bound_address(int fd, sockaddr_in& address) {
  // getsockname() reads the buffer's size from length and writes the address's size back to it.
  socklen_t length = sizeof(address);
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

UniqueFd accept_connection(int listen_fd) {
  return UniqueFd(accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

}  // namespace serverio

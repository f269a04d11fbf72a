/*
 * Opens the server's listening socket, on a Unix-domain path when one is set and otherwise on TCP
 * over IPv4. Both ways end with a non-blocking descriptor in fd_, a printable address in address_,
 * and local_only_ telling whether only this machine can reach it. When a step fails, open returns
 * false with a message and leaves what it has acquired in the members, so the destructor does all
 * the cleanup.
 */
#include "refserver/listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace refserver {
namespace {

constexpr int LISTEN_BACKLOG = 512;

// Reads errno at the time of the call, so it must run before another call can change the value.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
  // The path is recorded only after a successful bind, so a file that already existed and made
  // bind fail is not deleted.
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

bool Listener::open(const ServerOptions& options, std::string& error) {
  if (!options.socket_path.empty()) return open_unix(options.socket_path, error);
  return open_tcp(options.host, options.port, error);
}

bool Listener::open_unix(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  local_only_ = true;  // reachable only through the file system of this machine
  // One byte is kept for the terminating NUL: where sun_path has 108 bytes, the longest accepted
  // path has 107. errno is set by hand because system_error reads it.
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    error = system_error("cannot listen on unix socket " + path);
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = system_error("cannot create unix socket");
    return false;
  }
  // The socket file takes its mode from the umask; there is no authentication, so only the
  // owner may connect (connecting needs write permission). The umask is the process's, so this
  // must run before other threads create files.
  const mode_t saved_umask = umask(S_IXUSR | S_IRWXG | S_IRWXO);
  // The mask is 0177, so on Linux the socket file gets mode 0777 & ~0177 = 0600.
  const int bound = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // Saved before the umask is restored, so that the message below reports bind's own error.
  const int bind_errno = errno;
  umask(saved_umask);
  if (bound != 0) {
    errno = bind_errno;
    error = system_error("cannot listen on unix socket " + path);
    return false;
  }
  // Set before listen, so that the file is also removed when listen fails.
  socket_path_ = path;
  if (listen(fd_, LISTEN_BACKLOG) != 0) {
    error = system_error("cannot listen on unix socket " + path);
    return false;
  }
  address_ = path;
  return true;
}

bool Listener::open_tcp(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // Errors come back in rc with their own texts, hence gai_strerror and not system_error.
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot resolve host " + host + ": " + gai_strerror(rc);
    return false;
  }
  sockaddr_in address{};
  // The IPv4 hint guarantees that the result is a sockaddr_in. Only the first address found is
  // used.
  std::memcpy(&address, found->ai_addr, sizeof(address));
  freeaddrinfo(found);

  const std::string name = host + ":" + service;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = system_error("cannot create TCP socket");
    return false;
  }
  const int on = 1;
  // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd_, LISTEN_BACKLOG) != 0) {
    error = system_error("cannot listen on " + name);
    return false;
  }
  // Reads back the bound address, because with port 0 the system picks the port during the bind.
  socklen_t length = sizeof(address);
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  address_ = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  local_only_ = (ntohl(address.sin_addr.s_addr) >> 24) == IN_LOOPBACKNET;
  return true;
}

}  // namespace refserver

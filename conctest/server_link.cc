#include "conctest/server_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/dbclient.h"
#include "conctest/error_text.h"
#include "conctest/monotonic_clock.h"
#include "conctest/reply_log.h"

namespace {

std::string where(const ServerAddress& address) {
  if (!address.unix_socket_path.empty()) return address.unix_socket_path;
  return address.host + ":" + std::to_string(static_cast<uint16_t>(address.port));
}

// Connects a new socket of family to the address; returns it, or -1 with errno set.
int connect_socket(int family, const sockaddr* address, socklen_t length) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int result;
  do {
    result = connect(fd, address, length);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int connect_unix(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return connect_socket(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

}  // namespace

int open_server_link(const ServerAddress& address, int64_t receive_timeout_ms, std::string& error) {
  int fd;
  if (!address.unix_socket_path.empty()) {
    fd = connect_unix(address.unix_socket_path);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = getaddrinfo(address.host.c_str(), nullptr, &hints, &found);
    if (status != 0) {
      error = "conctest: cannot connect to " + where(address) + ": " +
              (status == EAI_SYSTEM ? error_text(errno) : gai_strerror(status));
      return -1;
    }
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    freeaddrinfo(found);
    target.sin_port = htons(static_cast<uint16_t>(address.port));  // the low 16 bits
    fd = connect_socket(AF_INET, reinterpret_cast<sockaddr*>(&target), sizeof target);
  }
  timeval timeout{};
  timeout.tv_sec = receive_timeout_ms / 1000;
  timeout.tv_usec = (receive_timeout_ms % 1000) * 1000;
  if (fd < 0 || (receive_timeout_ms > 0 &&
                 setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) < 0)) {
    error = "conctest: cannot connect to " + where(address) + ": " + error_text(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool send_statement(int fd, const std::string& sql, int64_t timeout_ms, std::string& error) {
  // The statement and its NUL; c_str() guarantees the NUL after the text.
  const char* bytes = sql.c_str();
  size_t length = sql.size() + 1;
  size_t sent = 0;
  int64_t deadline = -1;  // set when the socket first has no room
  while (sent < length) {
    ssize_t n = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = "cannot send: " + error_text(errno);
      return false;
    }
    int wait_ms = -1;
    if (timeout_ms >= 0 && deadline < 0) deadline = now_ms() + timeout_ms;
    if (deadline >= 0) {
      int64_t left = deadline - now_ms();
      if (left <= 0) {
        error = "cannot send: the server takes no more input";
        return false;
      }
      wait_ms = static_cast<int>(left);
    }
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, wait_ms);  // EINTR and time-outs go round the loop again
  }
  return true;
}

ReceivedReply receive_reply(int fd, bool wait) {
  char buffer[RESPONSE_BUFFER_SIZE];
  ssize_t n;
  do {
    n = recv(fd, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  ReceivedReply reply;
  if (n > 0) {
    reply.kind = ReceivedReply::REPLY;
    reply.text.assign(buffer, reply_length(buffer, static_cast<int>(n), sizeof buffer));
  } else if (n == 0) {
    reply.kind = ReceivedReply::CLOSED;
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    reply.kind = ReceivedReply::NOTHING_YET;
  } else {
    reply.kind = ReceivedReply::FAILED;
    reply.error = "receive failed: " + error_text(errno);
  }
  return reply;
}

ReceivedReply await_reply(int fd, int64_t limit_ms) {
  int64_t deadline = limit_ms < 0 ? -1 : now_ms() + limit_ms;
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
    pollfd ready{fd, POLLIN, 0};
    int n = poll(&ready, 1, timeout);
    if (n > 0) {
      ReceivedReply reply = receive_reply(fd);
      if (reply.kind != ReceivedReply::NOTHING_YET) return reply;
    } else if (n == 0) {
      return {};
    }
  }
}

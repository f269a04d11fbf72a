#include "conctest/server_link.h"

#include <fcntl.h>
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

namespace {

std::string where(const ServerAddress& address) {
  if (!address.unix_socket_path.empty()) return address.unix_socket_path;
  return address.host + ":" + std::to_string(static_cast<uint16_t>(address.port));
}

// How long a connect that found the backlog full waits before it tries again.
constexpr int64_t FULL_BACKLOG_RETRY_MS = 5;

// Connects a new socket of family to the address without blocking, until it is connected, fails,
// deadline_ms passes (-1: never) or stop is set. On OPEN, fd is the connected socket, in blocking
// mode; otherwise errno holds the reason of a FAILED attempt.
LinkOpen connect_socket(int family, const sockaddr* address, socklen_t length, int64_t deadline_ms,
                        StopFlag stop, int& fd) {
  // Milliseconds left before the deadline, at least 0; -1 without a deadline.
  auto left_ms = [deadline_ms]() -> int64_t {
    return deadline_ms < 0 ? -1 : std::max<int64_t>(deadline_ms - now_ms(), 0);
  };
  for (;;) {
    if (stop_requested(stop)) return LinkOpen::INTERRUPTED;
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return LinkOpen::FAILED;
    int result = connect(fd, address, length);
    bool timed_out = false;
    if (result < 0 && errno == EINPROGRESS) {
      // TCP: the handshake goes on; wait until it ends, the deadline passes or a signal comes.
      pollfd done{fd, POLLOUT, 0};
      int ready = poll(&done, 1, static_cast<int>(left_ms()));
      int error = ready > 0 ? 0 : EINTR;
      socklen_t size = sizeof error;
      if (ready > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      timed_out = ready == 0;
      result = error == 0 && ready > 0 ? 0 : -1;
      errno = error;
    }
    if (result == 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return LinkOpen::OPEN;
    }
    int saved = errno;
    close(fd);
    fd = -1;
    errno = saved;
    if (timed_out) return LinkOpen::TIMED_OUT;
    if (saved == EINTR) continue;  // the stop flag decides
    if (saved != EAGAIN) return LinkOpen::FAILED;
    // A Unix socket with a full backlog refuses at once: wait a little and try again.
    int64_t left = left_ms();
    if (left == 0) return LinkOpen::TIMED_OUT;
    int64_t pause = left < 0 ? FULL_BACKLOG_RETRY_MS : std::min(left, FULL_BACKLOG_RETRY_MS);
    poll(nullptr, 0, static_cast<int>(pause));  // a signal ends the pause early
  }
}

LinkOpen connect_unix(const std::string& path, int64_t deadline_ms, StopFlag stop, int& fd) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return LinkOpen::FAILED;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return connect_socket(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address, deadline_ms,
                        stop, fd);
}

}  // namespace

LinkOpen open_server_link(const ServerAddress& address, int64_t receive_timeout_ms,
                          int64_t connect_timeout_ms, StopFlag stop, int& fd, std::string& error) {
  fd = -1;
  int64_t deadline_ms = connect_timeout_ms < 0 ? -1 : now_ms() + connect_timeout_ms;
  LinkOpen how;
  if (!address.unix_socket_path.empty()) {
    how = connect_unix(address.unix_socket_path, deadline_ms, stop, fd);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = getaddrinfo(address.host.c_str(), nullptr, &hints, &found);
    if (status != 0) {
      error = "conctest: cannot connect to " + where(address) + ": " +
              (status == EAI_SYSTEM ? error_text(errno) : gai_strerror(status));
      return LinkOpen::FAILED;
    }
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    freeaddrinfo(found);
    target.sin_port = htons(static_cast<uint16_t>(address.port));  // the low 16 bits
    how = connect_socket(AF_INET, reinterpret_cast<sockaddr*>(&target), sizeof target, deadline_ms,
                         stop, fd);
  }
  std::string prefix = "conctest: cannot connect to " + where(address) + ": ";
  if (how == LinkOpen::TIMED_OUT) {
    error = prefix + "the server accepted no connection within " +
            std::to_string(connect_timeout_ms) + " ms";
    return how;
  }
  if (how == LinkOpen::INTERRUPTED) {
    error = prefix + "interrupted";
    return how;
  }
  timeval timeout{};
  timeout.tv_sec = receive_timeout_ms / 1000;
  timeout.tv_usec = (receive_timeout_ms % 1000) * 1000;
  if (how == LinkOpen::FAILED ||
      (receive_timeout_ms > 0 &&
       setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) < 0)) {
    error = prefix + error_text(errno);
    if (fd >= 0) close(fd);
    fd = -1;
    return LinkOpen::FAILED;
  }
  return LinkOpen::OPEN;
}

Sent send_statement(int fd, const std::string& sql, int64_t timeout_ms, std::string& error) {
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
      return Sent::FAILED;
    }
    int wait_ms = -1;
    if (timeout_ms >= 0 && deadline < 0) deadline = now_ms() + timeout_ms;
    if (deadline >= 0) {
      int64_t left = deadline - now_ms();
      if (left <= 0) {
        error = "the server stopped reading: no room for the statement for " +
                std::to_string(timeout_ms) + " ms";
        return Sent::STOPPED_READING;
      }
      wait_ms = static_cast<int>(left);
    }
    pollfd room{fd, POLLOUT, 0};
    if (poll(&room, 1, wait_ms) < 0 && errno == EINTR) {
      // Only the program's stop signals interrupt a run's thread: the run is to end.
      error = "cannot send: interrupted";
      return Sent::FAILED;
    }
  }
  return Sent::ALL;
}

ReceivedReply receive_reply(int fd, bool wait) {
  char buffer[RESPONSE_BUFFER_SIZE];
  ssize_t n;
  do {
    n = recv(fd, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR && !wait);
  ReceivedReply reply;
  if (n > 0) {
    reply.kind = ReceivedReply::REPLY;
    reply.text.assign(buffer, static_cast<size_t>(n));
    reply.filled = static_cast<size_t>(n) == sizeof buffer;
  } else if (n == 0) {
    reply.kind = ReceivedReply::CLOSED;
  } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    reply.kind = ReceivedReply::NOTHING_YET;
  } else {
    reply.kind = ReceivedReply::FAILED;
    reply.error = "receive failed: " + error_text(errno);
  }
  return reply;
}

std::string take_unexpected_bytes(int fd, bool& ended) {
  char buffer[RESPONSE_BUFFER_SIZE];
  ssize_t n;
  do {
    n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
  if (n <= 0) return "";
  n = recv(fd, buffer, static_cast<size_t>(n), MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

ReceivedReply await_reply(int fd, int64_t limit_ms, StopFlag stop) {
  int64_t deadline = limit_ms < 0 ? -1 : now_ms() + limit_ms;
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
    pollfd ready{fd, POLLIN, 0};
    int n = poll(&ready, 1, timeout);
    if (n < 0 && stop_requested(stop)) return {};
    if (n > 0) {
      ReceivedReply reply = receive_reply(fd);
      if (reply.kind != ReceivedReply::NOTHING_YET) return reply;
    } else if (n == 0) {
      return {};
    }
  }
}

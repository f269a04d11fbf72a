#include "client/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "client/dbclient.h"
#include "common/error_text.h"

namespace dbclient {

namespace {

// The text of a failed lookup in the resolver's words that the client library's own report of a
// failed gethostbyname uses (hstrerror), so that every mode of every program words it alike:
// "Unknown host" for a name that does not resolve.
std::string lookup_failure_text(int status, int error_number) {
  switch (status) {
    case EAI_NONAME:
      return hstrerror(HOST_NOT_FOUND);
    case EAI_AGAIN:
      return hstrerror(TRY_AGAIN);
    case EAI_FAIL:
      return hstrerror(NO_RECOVERY);
#ifdef EAI_NODATA
    case EAI_NODATA:
      return hstrerror(NO_DATA);
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return hstrerror(NO_DATA);
#endif
    case EAI_SYSTEM:
      return common::error_text(error_number);
    default:
      return gai_strerror(status);
  }
}

// The line of a connection the server has closed, in the words every program prints.
constexpr const char* CLOSED_BY_THE_SERVER = "connection closed by the server";

// How long a connect that found the backlog full waits before it tries again.
constexpr int64_t FULL_BACKLOG_RETRY_MS = 5;

// Milliseconds on the steady clock, from an arbitrary fixed start.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A connection that did not open: the message "cannot connect to WHERE: text" in a Status of kind.
Connection not_open(common::StatusKind kind, const std::string& where, const std::string& text,
                    int error_number = 0) {
  Connection connection;
  connection.status =
      common::Status::of_kind(kind, "cannot connect to " + where + ": " + text, error_number);
  return connection;
}

// A connection that failed at step, with the system's error_number.
Connection failed(const std::string& where, ConnectStep step, int error_number) {
  Connection connection =
      not_open(common::StatusKind::FAILED, where, common::error_text(error_number), error_number);
  connection.failed_step = step;
  return connection;
}

// The Status of a send or receive the system refused with error_number, in the words
// "CONTEXT: TEXT": closed by the peer for a closed or reset connection, else failed.
common::Status transfer_failure(const char* context, int error_number) {
  std::string message = common::system_error(context, error_number);
  if (error_number == EPIPE || error_number == ECONNRESET) {
    return common::Status::closed_by_peer(std::move(message), error_number);
  }
  return common::Status::failure(std::move(message), error_number);
}

// Connects a new socket of family to address without blocking, until it is connected, fails,
// deadline_ms passes (-1: never) or options.stop is set, and sets the receive time-out of
// options. WHERE in the messages is where.
Connection connect_socket(int family, const sockaddr* address, socklen_t length,
                          int64_t deadline_ms, const ConnectOptions& options,
                          const std::string& where) {
  // Milliseconds left before the deadline, at least 0; -1 without a deadline.
  auto left_ms = [deadline_ms]() -> int64_t {
    return deadline_ms < 0 ? -1 : std::max<int64_t>(deadline_ms - now_ms(), 0);
  };
  auto timed_out = [&]() {
    return not_open(
        common::StatusKind::TIMED_OUT, where,
        "the server accepted no connection within " + std::to_string(options.timeout_ms) + " ms");
  };
  for (;;) {
    if (stop_requested(options.stop)) {
      return not_open(common::StatusKind::INTERRUPTED, where, "interrupted", EINTR);
    }
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(where, ConnectStep::SOCKET, errno);
    int result = connect(fd, address, length);
    bool waited_out = false;
    if (result < 0 && errno == EINPROGRESS) {
      // TCP: the handshake goes on; wait until it ends, the deadline passes or a signal comes.
      pollfd done{fd, POLLOUT, 0};
      int ready = poll(&done, 1, static_cast<int>(left_ms()));
      int error = ready > 0 ? 0 : EINTR;
      socklen_t size = sizeof error;
      if (ready > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      waited_out = ready == 0;
      result = error == 0 && ready > 0 ? 0 : -1;
      errno = error;
    }
    if (result == 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      timeval timeout{};
      timeout.tv_sec = options.receive_timeout_ms / 1000;
      timeout.tv_usec = (options.receive_timeout_ms % 1000) * 1000;
      if (options.receive_timeout_ms > 0 &&
          setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) < 0) {
        int error = errno;
        close(fd);
        return failed(where, ConnectStep::CONNECT, error);
      }
      Connection connection;
      connection.status = common::Status();
      connection.fd = fd;
      return connection;
    }
    int error = errno;
    close(fd);
    if (waited_out) return timed_out();
    if (error == EINTR) continue;  // the stop flag decides
    if (error != EAGAIN) return failed(where, ConnectStep::CONNECT, error);
    // A Unix socket with a full backlog refuses at once: wait a little and try again.
    int64_t left = left_ms();
    if (left == 0) return timed_out();
    int64_t pause = left < 0 ? FULL_BACKLOG_RETRY_MS : std::min(left, FULL_BACKLOG_RETRY_MS);
    poll(nullptr, 0, static_cast<int>(pause));  // a signal ends the pause early
  }
}

// The deadline of a connect that starts now; -1 without a time-out.
int64_t deadline_of(const ConnectOptions& options) {
  return options.timeout_ms < 0 ? -1 : now_ms() + options.timeout_ms;
}

Connection connect_unix_by(const std::string& path, int64_t deadline_ms,
                           const ConnectOptions& options) {
  sockaddr_un address{};
  // The path needs a byte for its NUL: where sun_path has 108 bytes, 107 characters fit and 108 do
  // not. The error is made here, before any socket is opened.
  if (path.size() >= sizeof address.sun_path) {
    return failed(path, ConnectStep::CONNECT, ENAMETOOLONG);
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return connect_socket(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address, deadline_ms,
                        options, path);
}

Connection connect_ipv4_by(const in_addr& host_address, int port, int64_t deadline_ms,
                           const ConnectOptions& options, const std::string& where) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr = host_address;
  target.sin_port = htons(static_cast<uint16_t>(port));  // the low 16 bits
  return connect_socket(AF_INET, reinterpret_cast<sockaddr*>(&target), sizeof target, deadline_ms,
                        options, where);
}

}  // namespace

std::string describe(const ServerAddress& address) {
  if (!address.unix_socket_path.empty()) return address.unix_socket_path;
  // Cuts the port as htons does for the address, so the message names the port really tried: 65543
  // shows as 7.
  return address.host + ":" + std::to_string(static_cast<uint16_t>(address.port));
}

Connection connect_unix(const std::string& path, const ConnectOptions& options) {
  return connect_unix_by(path, deadline_of(options), options);
}

Connection connect_ipv4(const in_addr& host_address, int port, const ConnectOptions& options) {
  char dotted[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &host_address, dotted, sizeof dotted);
  ServerAddress address;
  address.host = dotted;
  address.port = port;
  return connect_ipv4_by(host_address, port, deadline_of(options), options, describe(address));
}

Connection connect_server(const ServerAddress& address, const ConnectOptions& options) {
  int64_t deadline_ms = deadline_of(options);
  if (!address.unix_socket_path.empty()) {
    return connect_unix_by(address.unix_socket_path, deadline_ms, options);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(address.host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    Connection connection =
        not_open(common::StatusKind::FAILED, describe(address), lookup_failure_text(status, errno));
    connection.failed_step = ConnectStep::LOOKUP;
    return connection;
  }
  in_addr host_address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return connect_ipv4_by(host_address, address.port, deadline_ms, options, describe(address));
}

common::Status send_statement(int fd, const std::string& sql, int64_t timeout_ms,
                              OnSignal on_signal) {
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
      return transfer_failure("cannot send", errno);
    }
    int wait_ms = -1;
    if (timeout_ms >= 0 && deadline < 0) deadline = now_ms() + timeout_ms;
    if (deadline >= 0) {
      int64_t left = deadline - now_ms();
      if (left <= 0) {
        return common::Status::timed_out(
            "the server stopped reading: no room for the statement for " +
            std::to_string(timeout_ms) + " ms");
      }
      wait_ms = static_cast<int>(left);
    }
    pollfd room{fd, POLLOUT, 0};
    if (poll(&room, 1, wait_ms) < 0 && errno == EINTR && on_signal == OnSignal::END_WAIT) {
      return common::Status::interrupted("cannot send: interrupted", EINTR);
    }
  }
  return common::Status();
}

Receipt receive_into(int fd, char* buffer, size_t capacity, ReceiveWait wait) {
  ssize_t n;
  do {
    n = recv(fd, buffer, capacity, wait == ReceiveWait::NONE ? MSG_DONTWAIT : 0);
  } while (n < 0 && errno == EINTR && wait != ReceiveWait::UP_TO_TIME_OUT);
  Receipt receipt;
  if (n > 0) {
    receipt.outcome = ReceiveOutcome::REPLY;
    receipt.size = static_cast<size_t>(n);
  } else if (n == 0) {
    receipt.outcome = ReceiveOutcome::CLOSED;
    receipt.status = common::Status::closed_by_peer(CLOSED_BY_THE_SERVER);
  } else if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
             wait != ReceiveWait::UNTIL_DATA) {
    receipt.outcome = ReceiveOutcome::NOTHING_YET;
  } else {
    receipt.outcome = ReceiveOutcome::FAILED;
    receipt.error_number = errno;
    receipt.status = receipt.error_number == EAGAIN || receipt.error_number == EWOULDBLOCK
                         ? common::Status::timed_out(
                               common::system_error("receive failed", receipt.error_number))
                         : transfer_failure("receive failed", receipt.error_number);
  }
  return receipt;
}

Reply receive_reply(int fd, ReceiveWait wait) {
  char buffer[RESPONSE_BUFFER_SIZE];
  Receipt receipt = receive_into(fd, buffer, sizeof buffer, wait);
  Reply reply;
  reply.outcome = receipt.outcome;
  reply.status = receipt.status;
  if (receipt.outcome == ReceiveOutcome::REPLY) {
    reply.text.assign(buffer, receipt.size);
    // Also true for a reply that ends exactly at the buffer's size, since one receive cannot tell
    // the two apart.
    reply.filled = receipt.size == sizeof buffer;
  }
  return reply;
}

std::string take_unexpected_bytes(int fd, bool& ended) {
  char buffer[RESPONSE_BUFFER_SIZE];
  ssize_t n;
  do {
    // Peeks first, so that a close or an error is seen and reported before anything is consumed.
    n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
  } while (n < 0 && errno == EINTR);
  // An empty but open socket gives EAGAIN and leaves ended as it was. The function never clears
  // ended, so the caller sets it to false beforehand.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
  if (n <= 0) return "";
  // Takes no more than the peek saw.
  n = recv(fd, buffer, static_cast<size_t>(n), MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

Reply await_reply(int fd, int64_t limit_ms, StopFlag stop) {
  int64_t deadline = limit_ms < 0 ? -1 : now_ms() + limit_ms;
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
    pollfd ready{fd, POLLIN, 0};
    int n = poll(&ready, 1, timeout);
    if (n < 0 && stop_requested(stop)) {
      Reply interrupted;
      interrupted.status = common::Status::interrupted("interrupted", EINTR);
      return interrupted;
    }
    if (n > 0) {
      Reply reply = receive_reply(fd, ReceiveWait::NONE);
      if (reply.outcome != ReceiveOutcome::NOTHING_YET) return reply;
    } else if (n == 0) {
      Reply none;
      none.status =
          common::Status::timed_out("no reply within " + std::to_string(limit_ms) + " ms");
      return none;
    }
  }
}

}  // namespace dbclient

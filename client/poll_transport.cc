/*
 * Forwards the session transport's calls to the connection functions and adds a wait on several
 * sockets at once through ppoll. A driver opens a connection, sends on the descriptor it got back,
 * then either awaits that one reply or polls a set and receives from those marked ready. No call
 * keeps anything for the next one, so the descriptor is all the state there is, and the caller
 * holds it until close.
 */
#include "client/poll_transport.h"

#include <poll.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace dbclient {

common::Result<int> PollTransport::open(const ServerAddress& address,
                                        const ConnectOptions& options) {
  Connection connection = connect_server(address, options);
  if (!connection.status.ok()) return connection.status;
  return connection.fd;
}

common::Status PollTransport::send(int connection, const std::string& sql, int64_t timeout_ms) {
  // Only a program's stop signals reach a driver's thread: the wait for room ends on one.
  return send_statement(connection, sql, timeout_ms);
}

Reply PollTransport::receive(int connection, ReceiveWait wait) {
  return receive_reply(connection, wait);
}

Reply PollTransport::await(int connection, int64_t limit_ms, StopFlag stop) {
  return await_reply(connection, limit_ms, stop);
}

std::string PollTransport::take_unexpected(int connection, bool& ended) {
  return take_unexpected_bytes(connection, ended);
}

size_t PollTransport::poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) {
  // Most runs have a handful of sessions: their set stays on the stack.
  pollfd few[64];
  std::vector<pollfd> many;
  pollfd* set = few;
  if (count > 64) {
    many.resize(count);
    set = many.data();
  }
  for (size_t i = 0; i < count; ++i) {
    set[i] = {connections[i], POLLIN, 0};
    // Cleared before the wait, so a return on time-out or signal leaves no flag from an earlier
    // call.
    ready[i] = false;
  }
  timespec span{};
  if (timeout_us >= 0) {
    span.tv_sec = timeout_us / 1'000'000;
    // tv_nsec must stay below one second: 1,500,000 us becomes 1 s and 500,000,000 ns.
    span.tv_nsec = (timeout_us % 1'000'000) * 1000;
  }
  int found = ppoll(set, count, timeout_us < 0 ? nullptr : &span, nullptr);
  if (found <= 0) return 0;  // time-out or EINTR
  size_t taken = 0;
  for (size_t i = 0; i < count; ++i) {
    // A hang-up or error sets revents even though just POLLIN was asked for, so the driver's next
    // receive gets to find it.
    ready[i] = set[i].revents != 0;
    taken += ready[i] ? 1 : 0;
  }
  return taken;
}

void PollTransport::close(int connection) { ::close(connection); }

PollTransport& PollTransport::instance() {
  static PollTransport transport;
  return transport;
}

}  // namespace dbclient

/*
 * Forwards each call to the matching server_link function, with the connection handle being the
 * file descriptor itself. Only poll has logic of its own: it waits on several descriptors at once
 * and marks which can be read.
 */
#include "conctest/poll_transport.h"

#include <poll.h>
#include <unistd.h>

#include <ctime>
#include <vector>

LinkOpen PollTransport::open(const ServerAddress& address, int64_t receive_timeout_ms,
                             int64_t connect_timeout_ms, StopFlag stop, int& connection,
                             std::string& error) {
  return open_server_link(address, receive_timeout_ms, connect_timeout_ms, stop, connection, error);
}

Sent PollTransport::send(int connection, const std::string& sql, int64_t timeout_ms,
                         std::string& error) {
  return send_statement(connection, sql, timeout_ms, error);
}

ReceivedReply PollTransport::receive(int connection, bool wait) {
  return receive_reply(connection, wait);
}

ReceivedReply PollTransport::await(int connection, int64_t limit_ms, StopFlag stop) {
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
    // Cleared here so that the early return below leaves every entry false.
    ready[i] = false;
  }
  timespec span{};
  if (timeout_us >= 0) {
    span.tv_sec = timeout_us / 1'000'000;
    // 1,500,000 us becomes 1 s and 500,000,000 ns, so time-outs below a millisecond are not
    // rounded.
    span.tv_nsec = (timeout_us % 1'000'000) * 1000;
  }
  int found = ppoll(set, count, timeout_us < 0 ? nullptr : &span, nullptr);
  if (found <= 0) return 0;  // time-out or EINTR
  size_t taken = 0;
  for (size_t i = 0; i < count; ++i) {
    // Errors and hang-ups are reported without being asked for and count as ready, so the caller
    // goes on to read and meets them there.
    ready[i] = set[i].revents != 0;
    taken += ready[i] ? 1 : 0;
  }
  return taken;
}

// The leading :: is needed: a plain close would call this method again without end.
void PollTransport::close(int connection) { ::close(connection); }

PollTransport& PollTransport::instance() {
  static PollTransport transport;
  return transport;
}

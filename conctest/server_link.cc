/*
 * Adapts the client library's connection calls to the run's types and messages. Each function
 * makes one client call and translates its result, keeping no state between calls. Both receive
 * functions go through received(), so a polled reply and an awaited one are reported alike.
 */
#include "conctest/server_link.h"

namespace {

// The client's reply in the run's terms.
ReceivedReply received(const dbclient::Reply& reply) {
  ReceivedReply result;
  switch (reply.outcome) {
    case dbclient::ReceiveOutcome::REPLY:
      result.kind = ReceivedReply::REPLY;
      break;
    case dbclient::ReceiveOutcome::NOTHING_YET:
      result.kind = ReceivedReply::NOTHING_YET;
      break;
    case dbclient::ReceiveOutcome::CLOSED:
      result.kind = ReceivedReply::CLOSED;
      break;
    case dbclient::ReceiveOutcome::FAILED:
      result.kind = ReceivedReply::FAILED;
      break;
  }
  // Copied for every outcome, so callers have to look at kind before they use text, filled or
  // error.
  result.text = reply.text;
  result.filled = reply.filled;
  result.error = reply.status.message();
  return result;
}

}  // namespace

LinkOpen open_server_link(const ServerAddress& address, int64_t receive_timeout_ms,
                          int64_t connect_timeout_ms, StopFlag stop, int& fd, std::string& error) {
  dbclient::ConnectOptions options;
  options.timeout_ms = connect_timeout_ms;
  options.stop = stop;
  options.receive_timeout_ms = receive_timeout_ms;
  dbclient::Connection connection = dbclient::connect_server(address, options);
  // Assigned whatever the outcome, so the caller's earlier value is lost and the returned outcome
  // tells whether the connection is open.
  fd = connection.fd;
  // error is written only on failure, so on success it keeps whatever the caller had in it.
  if (!connection.status.ok()) error = "conctest: " + connection.status.message();
  return connection.outcome;
}

Sent send_statement(int fd, const std::string& sql, int64_t timeout_ms, std::string& error) {
  // Only the program's stop signals interrupt a run's thread: the run is to end.
  dbclient::Sending sending = dbclient::send_statement(fd, sql, timeout_ms);
  // Passed on without the "conctest: " prefix that a connect error gets.
  if (!sending.status.ok()) error = sending.status.message();
  return sending.outcome;
}

ReceivedReply receive_reply(int fd, bool wait) {
  return received(dbclient::receive_reply(
      fd, wait ? dbclient::ReceiveWait::UP_TO_TIME_OUT : dbclient::ReceiveWait::NONE));
}

ReceivedReply await_reply(int fd, int64_t limit_ms, StopFlag stop) {
  return received(dbclient::await_reply(fd, limit_ms, stop));
}

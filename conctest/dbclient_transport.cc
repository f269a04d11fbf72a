/*
 * Turns a blocking send-and-receive call into the separate send and receive steps of the session
 * transport. send() does the whole exchange and files the outcome in replies_ by connection;
 * poll() looks there, and receive() and await() take the entry out, so a reply must be sent for
 * before it can be taken.
 */
#include "conctest/dbclient_transport.h"

#include "client/dbclient.h"

namespace conctest {

common::Result<int> DbclientTransport::open(const dbclient::ServerAddress& /*address*/,
                                            const dbclient::ConnectOptions& /*options*/) {
  return connect_database(unix_socket_path_, host_.c_str(), port_);
}

common::Status DbclientTransport::send(int connection, const std::string& sql,
                                       int64_t /*timeout_ms*/) {
  char response[RESPONSE_BUFFER_SIZE];
  int count = send_recv_sql(connection, sql, response);
  dbclient::Reply& reply = replies_[connection];
  // Clears whatever an earlier send left untaken, so its text or status can't mix with this
  // result.
  reply = {};
  if (count > 0) {
    reply.outcome = dbclient::ReceiveOutcome::REPLY;
    reply.text.assign(response, static_cast<size_t>(count));
    // A reply that fits the buffer exactly also counts as filled.
    reply.filled = count == RESPONSE_BUFFER_SIZE;
  } else if (count == 0) {
    reply.outcome = dbclient::ReceiveOutcome::CLOSED;
    reply.status = common::Status::closed_by_peer("connection closed by the server");
  } else {
    reply.outcome = dbclient::ReceiveOutcome::FAILED;
    reply.status = common::Status::failure("receive failed");  // the library told the reason
  }
  return {};
}

dbclient::Reply DbclientTransport::receive(int connection, dbclient::ReceiveWait /*wait*/) {
  auto found = replies_.find(connection);
  if (found == replies_.end()) return {};
  // Moved out first, because erase destroys the entry.
  dbclient::Reply reply = std::move(found->second);
  replies_.erase(found);
  return reply;
}

dbclient::Reply DbclientTransport::await(int connection, int64_t /*limit_ms*/,
                                         dbclient::StopFlag /*stop*/) {
  return receive(connection, dbclient::ReceiveWait::UNTIL_DATA);
}

std::string DbclientTransport::take_unexpected(int /*connection*/, bool& /*ended*/) { return ""; }

size_t DbclientTransport::poll(const int* connections, size_t count, int64_t /*timeout_us*/,
                               bool* ready) {
  size_t found = 0;
  for (size_t i = 0; i < count; ++i) {
    // Closed and failed outcomes are entries too, so they count as ready.
    ready[i] = replies_.count(connections[i]) != 0;
    found += ready[i] ? 1 : 0;
  }
  return found;
}

void DbclientTransport::close(int connection) {
  // Otherwise a later connection given the same number would inherit the untaken reply.
  replies_.erase(connection);
  disconnect(connection);
}

}  // namespace conctest

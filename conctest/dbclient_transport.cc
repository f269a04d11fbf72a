/*
 * Runs each exchange to its end inside send(), which files the outcome in replies_ under the
 * connection's number. receive() and await() then take that entry out, poll() only looks for it,
 * and close() drops it. Nothing but send() adds an entry, so the other calls find one only after
 * it.
 */
#include "conctest/dbclient_transport.h"

#include "client/dbclient.h"

LinkOpen DbclientTransport::open(const ServerAddress& /*address*/, int64_t /*receive_timeout_ms*/,
                                 int64_t /*connect_timeout_ms*/, StopFlag /*stop*/, int& connection,
                                 std::string& /*error*/) {
  connection = connect_database(unix_socket_path_, host_.c_str(), port_);
  return LinkOpen::OPEN;
}

Sent DbclientTransport::send(int connection, const std::string& sql, int64_t /*timeout_ms*/,
                             std::string& /*error*/) {
  char response[RESPONSE_BUFFER_SIZE];
  int count = send_recv_sql(connection, sql, response);
  ReceivedReply& reply = replies_[connection];
  // An entry not yet taken is overwritten here, so no old text or error mixes with the new result.
  reply = {};
  if (count > 0) {
    reply.kind = ReceivedReply::REPLY;
    // The explicit count keeps zero bytes inside the reply and needs no terminator.
    reply.text.assign(response, static_cast<size_t>(count));
    reply.filled = count == RESPONSE_BUFFER_SIZE;
  } else if (count == 0) {
    reply.kind = ReceivedReply::CLOSED;
  } else {
    reply.kind = ReceivedReply::FAILED;
    reply.error = "receive failed";  // the library has told the system's reason
  }
  return Sent::ALL;
}

ReceivedReply DbclientTransport::receive(int connection, bool /*wait*/) {
  auto found = replies_.find(connection);
  if (found == replies_.end()) return {};
  ReceivedReply reply = std::move(found->second);
  replies_.erase(found);
  return reply;
}

ReceivedReply DbclientTransport::await(int connection, int64_t /*limit_ms*/, StopFlag /*stop*/) {
  return receive(connection, true);
}

std::string DbclientTransport::take_unexpected(int /*connection*/, bool& /*ended*/) { return ""; }

size_t DbclientTransport::poll(const int* connections, size_t count, int64_t /*timeout_us*/,
                               bool* ready) {
  size_t found = 0;
  for (size_t i = 0; i < count; ++i) {
    // count() adds no entry, whereas operator[] would make an empty one that looks like a reply.
    ready[i] = replies_.count(connections[i]) != 0;
    found += ready[i] ? 1 : 0;
  }
  return found;
}

void DbclientTransport::close(int connection) {
  // A later connection with the same number must not find this reply.
  replies_.erase(connection);
  disconnect(connection);
}

#pragma once
// DbclientTransport: the session transport over the client library's calls (client/dbclient.h),
// the default run's connections. A connection that cannot be opened and a statement that cannot be
// sent end the process with status 1 inside the library, with its own messages; a closed
// connection and a failed receive are told by the library too, on standard output and standard
// error. A statement's reply is received by the send itself (send_recv_sql), so there is at most
// one reply waiting per connection and nothing ever comes unasked.

#include <map>
#include <string>

#include "client/session_transport.h"

namespace conctest {

class DbclientTransport : public dbclient::SessionTransport {
 public:
  // Every connection goes to unix_socket_path when it is not null (which must outlive the
  // transport), else to host:port over TCP; the address open() is given plays no part.
  DbclientTransport(const char* unix_socket_path, std::string host, int port)
      : unix_socket_path_(unix_socket_path), host_(std::move(host)), port_(port) {}

  const dbclient::RunClock& clock() const override { return dbclient::SteadyClock::instance(); }
  // Always a connection: connect_database ends the process when it cannot connect.
  common::Result<int> open(const dbclient::ServerAddress& address,
                           const dbclient::ConnectOptions& options) override;
  // Always success: sends with send_recv_sql, which ends the process when the write fails, and
  // keeps the receive's result as the connection's reply.
  common::Status send(int connection, const std::string& sql, int64_t timeout_ms) override;
  // The reply the last send received: REPLY with its bytes, CLOSED for a count of 0, FAILED for a
  // failed receive; NOTHING_YET when it has been taken.
  dbclient::Reply receive(int connection, dbclient::ReceiveWait wait) override;
  dbclient::Reply await(int connection, int64_t limit_ms, dbclient::StopFlag stop) override;
  // Always "": the library is never asked for bytes that came unasked.
  std::string take_unexpected(int connection, bool& ended) override;
  // Ready: the connections whose reply has not been taken. Never waits.
  size_t poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) override;
  void close(int connection) override;

 private:
  const char* unix_socket_path_;
  std::string host_;
  int port_;
  std::map<int, dbclient::Reply> replies_;  // by connection: the reply not yet taken
};

}  // namespace conctest

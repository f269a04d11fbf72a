// Connections to the server and the statement/reply exchange: the documented calls of dbclient.h,
// each a thin wrapper over the non-exiting connection (client/connection.h) that prints and exits
// as dbclient.h says.

#include "client/dbclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/connection.h"
#include "common/error_text.h"

namespace {

// The connection's descriptor, inherited by programs the caller executes as a plain socket's is;
// or -1 when it failed (the caller has said why).
int plain_descriptor(const dbclient::Connection& connection) {
  if (!connection.open()) return -1;
  fcntl(connection.fd, F_SETFD, 0);
  return connection.fd;
}

}  // namespace

int init_unix_sock(const char* unix_socket_path) {
  // No time-out and no stop flag: the connect ends only by opening or failing.
  dbclient::Connection connection = dbclient::connect_unix(unix_socket_path, {});
  if (!connection.open()) {
    std::string text = common::error_text(connection.status.error_number());
    if (connection.failed_step == dbclient::ConnectStep::SOCKET) {
      fprintf(stderr, "failed to create unix socket. %s", text.c_str());
    } else {
      fprintf(stderr, "failed to connect to server. unix socket path '%s'. error %s",
              unix_socket_path, text.c_str());
    }
  }
  return plain_descriptor(connection);
}

int init_tcp_sock(const char* server_host, int server_port) {
  hostent* host = gethostbyname(server_host);
  if (host == nullptr) {
    // errno says nothing about a failed lookup; the resolver keeps its own error.
    int error = h_errno;
    fprintf(stderr, "gethostbyname failed. errmsg=%d:%s\n", error, hstrerror(error));
    return -1;
  }
  in_addr host_address;
  std::memcpy(&host_address, host->h_addr_list[0], sizeof host_address);
  dbclient::Connection connection = dbclient::connect_ipv4(host_address, server_port, {});
  if (!connection.open()) {
    const char* format = connection.failed_step == dbclient::ConnectStep::SOCKET
                             ? "create socket error. errmsg=%d:%s\n"
                             : "Failed to connect. errmsg=%d:%s\n";
    int error = connection.status.error_number();
    fprintf(stderr, format, error, common::error_text(error).c_str());
  }
  return plain_descriptor(connection);
}

int connect_database(const char* unix_socket_path, const char* server_host, int server_port) {
  int fd = unix_socket_path != nullptr ? init_unix_sock(unix_socket_path)
                                       : init_tcp_sock(server_host, server_port);
  if (fd < 0) exit(1);  // the connect function has said why
  return fd;
}

void disconnect(int fd) { close(fd); }

int send_recv_sql(int fd, const std::string& sql, char* response) {
  // No time-out, and a signal is no reason to stop: the send ends when all is out or it fails.
  common::Status sent = dbclient::send_statement(fd, sql, -1, dbclient::OnSignal::WAIT_ON);
  if (!sent.ok()) {
    fprintf(stderr, "Send Error %d: %s\n", sent.error_number(),
            common::error_text(sent.error_number()).c_str());
    exit(1);
  }
  std::memset(response, 0, RESPONSE_BUFFER_SIZE);
  dbclient::Receipt receipt =
      dbclient::receive_into(fd, response, RESPONSE_BUFFER_SIZE, dbclient::ReceiveWait::UNTIL_DATA);
  switch (receipt.outcome) {
    case dbclient::ReceiveOutcome::REPLY:
      return static_cast<int>(receipt.size);
    case dbclient::ReceiveOutcome::CLOSED:
      puts("Connection has been closed");
      return 0;
    case dbclient::ReceiveOutcome::NOTHING_YET:  // not given when waiting UNTIL_DATA
    case dbclient::ReceiveOutcome::FAILED:
      fprintf(stderr, "Connection was broken: %s\n",
              common::error_text(receipt.error_number).c_str());
      return -1;
  }
  return -1;
}

int send_sql(int fd, const std::string& sql) {
  char response[RESPONSE_BUFFER_SIZE];
  return send_recv_sql(fd, sql, response);
}

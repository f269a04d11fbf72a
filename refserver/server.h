// The event loop of the reference server: one thread, poll over the listening socket and
// every client, each statement run to its end before the next one anywhere. Each turn of the
// loop runs at most one statement of each connection, so a client that sends many statements
// at once holds up the others for one statement at a time, not for all of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "refserver/client_connection.h"
#include "refserver/listener.h"

namespace refserver {

class Server {
 public:
  // `listener` must be open and outlive the server; every client gets its own SQL session on
  // the database file at `database_path` (prepared with prepare_database).
  Server(const Listener& listener, std::string database_path);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves clients until `stop_fd` becomes readable (or poll fails), then closes every client
  // connection, rolling back their open transactions. Returns false only when poll failed.
  bool run(int stop_fd);

 private:
  void accept_clients();
  void refuse_one_client();  // used when the process is out of descriptors
  // Handles the poll events of one client and runs at most one of its statements; returns
  // false when it should be closed.
  bool serve(ClientConnection& connection, short revents);

  const Listener& listener_;
  std::string database_path_;
  std::vector<std::unique_ptr<ClientConnection>> connections_;
  std::vector<char> receive_buffer_;
  int spare_fd_ = -1;  // kept open so that a connection can still be accepted and closed
};

// Raises the soft limit on open descriptors to the hard limit: every client costs a socket plus
// the engine's descriptors for the database and its log.
void raise_descriptor_limit();

}  // namespace refserver

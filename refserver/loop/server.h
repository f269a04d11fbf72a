// The event loop of the reference server: one thread, poll over the listening socket, every
// client and every engine connection that has a statement in flight. A statement the engine
// answers at once runs to its end before the next one anywhere; one in flight holds up only its
// own client. Each turn of the loop runs at most one statement of each connection, so a client
// that sends many statements at once holds up the others for one statement at a time, not for
// all of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "refserver/loop/client_connection.h"
#include "refserver/loop/listener.h"
#include "serverio/unique_fd.h"

namespace refserver {

// Makes the engine session of a client just accepted into `session`. Fails with the engine's
// message when there can be none; the client then gets that message as the reply to each of its
// statements.
using SessionFactory = std::function<common::Status(std::unique_ptr<EngineSession>& session)>;

class Server {
 public:
  // `listener` must be open and outlive the server; every client gets its own engine session,
  // made by `open_session` (see sqlite_engine.h and pg_engine.h); `session_target` names what
  // they open, for the log line of a session that fails.
  Server(const Listener& listener, SessionFactory open_session, std::string session_target);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves clients until `stop_fd` becomes readable (or poll fails), then closes every client
  // connection, rolling back their open transactions. Fails only when poll failed
  // ("poll failed: <the system's text>").
  common::Status run(int stop_fd);

 private:
  void accept_clients();
  // Closes every client connection, once every statement in flight has been cancelled.
  void close_all();
  void refuse_one_client();  // used when the process is out of descriptors
  // Handles the poll events of one client (`revents`) and of its engine connection
  // (`engine_revents`, or `engine_due` when its engine's deadline has passed) and runs at most
  // one of its statements; returns false when it should be closed.
  bool serve(ClientConnection& connection, short revents, short engine_revents, bool engine_due);

  const Listener& listener_;
  SessionFactory open_session_;
  std::string session_target_;
  std::vector<std::unique_ptr<ClientConnection>> connections_;
  std::vector<char> receive_buffer_;
  serverio::UniqueFd spare_fd_;  // kept open so that a connection can still be accepted and closed
};

// Raises the soft limit on open descriptors to the hard limit: every client costs a socket plus
// the engine's descriptors for the database and its log.
void raise_descriptor_limit();

}  // namespace refserver

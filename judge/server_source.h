#pragma once
// ServerSource: where a run and each of its replays find their server. Either one fixed address
// (-s PATH, or -h HOST -p PORT: everything on that one server, one thing after another) or a shell
// command with {socket} (--server 'COMMAND'): a fresh server for every concurrent run of a
// permutation and for every replay, started and stopped by launch/server_process.h.
//
//   ServerRegistry registry;                       // shared by every source of the process
//   ServerSource source = ServerSource::from_command("refserver -s {socket}", registry);
//   std::unique_ptr<LeasedServer> server;
//   common::Status leased = source.lease(server);
//   ... connect to server->address() ...
//   server.reset();                                 // a fresh server is stopped here

#include <memory>
#include <string>
#include <vector>

#include "client/connection.h"
#include "common/status.h"
#include "conctest/run_observer.h"
#include "launch/server_registry.h"

namespace judge {

// One server, for as long as the lease lives.
class LeasedServer {
 public:
  virtual ~LeasedServer() = default;  // stops a fresh server and removes its directory
  virtual const dbclient::ServerAddress& address() const = 0;
};

class ServerSource {
 public:
  // Every lease is this address; nothing is started or stopped.
  static ServerSource fixed(const dbclient::ServerAddress& address);
  // Every lease starts `sh -c COMMAND` ({socket} replaced) and waits until its socket accepts a
  // connection. registry must outlive the source and every lease; directory_prefix names the
  // servers' private directories (a program's name).
  static ServerSource from_command(const std::string& command, launch::ServerRegistry& registry,
                                   const std::string& directory_prefix = "conctest");

  // True for a command: each lease is a fresh server, so nothing a run leaves behind survives it.
  bool fresh() const { return !command_.empty(); }

  // Sets server to a server to use: the fixed address, or a fresh server that accepts
  // connections. Fails with one line ("conctest: the server did not start: REASON (the last lines
  // of its output, labelled)"), server then null, when none could be started. Thread-safe:
  // several runs may lease at once.
  common::Status lease(std::unique_ptr<LeasedServer>& server) const;

  int ready_timeout_ms = 10000;  // for a fresh server's socket to accept a connection
  int stop_grace_ms = 5000;      // between SIGTERM and SIGKILL for a fresh server's group

 private:
  dbclient::ServerAddress address_;
  std::string command_;
  launch::ServerRegistry* registry_ = nullptr;
  std::string directory_prefix_;
};

// The observer of a run that is not judged: each permutation on a server of its own from source
// (a fresh one with a command), leased before the permutation starts and given back once it has
// ended.
class PermutationServers : public conctest::RunObserver {
 public:
  explicit PermutationServers(const ServerSource& source) : source_(source) {}
  common::Status permutation_starts(size_t permutation, dbclient::ServerAddress& address) override;
  std::vector<std::string> permutation_ended(size_t permutation) override;

 private:
  const ServerSource& source_;
  std::unique_ptr<LeasedServer> server_;
};

}  // namespace judge

#pragma once
// Test-only: ServerThread, a refserver Server serving a fresh database on a Unix-domain socket in
// a temporary directory of its own, run on a thread from construction until destruction.
//
//   test_support::ServerThread server;
//   std::unique_ptr<test_support::RawClient> client = server.connect();
//   EXPECT_EQ(client->exchange("select 1"), "1\n1\n");

#include <memory>
#include <string>
#include <thread>

#include "refserver/loop/listener.h"
#include "refserver/loop/server.h"
#include "refserver/testing/raw_client.h"
#include "testsupport/temp_dir.h"

namespace test_support {

class ServerThread {
 public:
  ServerThread();
  // The same with sessions made by `open_session` (database_path() is then unused).
  explicit ServerThread(refserver::SessionFactory open_session);
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  const std::string& socket_path() const { return socket_path_; }
  const std::string& database_path() const { return database_path_; }
  // A new client connected to this server; fails the test when it cannot connect.
  std::unique_ptr<RawClient> connect() const;

 private:
  // Opens the listener and runs a Server with `open_session` on the thread.
  void start(refserver::SessionFactory open_session, const std::string& session_target);

  TempDir dir_;
  std::string socket_path_;
  std::string database_path_;
  refserver::Listener listener_;
  std::unique_ptr<refserver::Server> server_;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace test_support

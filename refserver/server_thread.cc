/*
 * Runs a Server on a background thread for the length of a test, listening on a socket in a
 * temporary directory. The listener is open before the thread starts, so a test can connect as
 * soon as the constructor returns. A pipe carries the stop request: run() gets its read end, and
 * the destructor writes to the other.
 */
#include "refserver/server_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "refserver/database_file.h"
#include "refserver/server_options.h"

namespace test_support {

using refserver::prepare_database;
using refserver::Server;
using refserver::ServerOptions;

ServerThread::ServerThread()
    : socket_path_(dir_.file("server.sock")), database_path_(dir_.file("test.db")) {
  std::string error;
  // Constructors cannot use the ASSERT macros, which return from the function, so a failure here
  // is recorded and the set-up goes on.
  EXPECT_TRUE(prepare_database(database_path_, error)) << error;
  ServerOptions options;
  options.socket_path = socket_path_;
  EXPECT_TRUE(listener_.open(options, error)) << error;
  EXPECT_EQ(pipe(stop_pipe_), 0);
  server_ = std::make_unique<Server>(listener_, database_path_);
  thread_ = std::thread([this] { server_->run(stop_pipe_[0]); });
}

// Sessions come from the given factory, so no database is prepared; the path only fills the
// member.
ServerThread::ServerThread(refserver::SessionFactory open_session)
    : socket_path_(dir_.file("server.sock")), database_path_(dir_.file("unused.db")) {
  std::string error;
  ServerOptions options;
  options.socket_path = socket_path_;
  EXPECT_TRUE(listener_.open(options, error)) << error;
  EXPECT_EQ(pipe(stop_pipe_), 0);
  server_ = std::make_unique<Server>(listener_, std::move(open_session), "the test engine");
  thread_ = std::thread([this] { server_->run(stop_pipe_[0]); });
}

ServerThread::~ServerThread() {
  const char byte = 1;
  EXPECT_EQ(write(stop_pipe_[1], &byte, 1), 1);
  // The thread uses both the server and the read end of the pipe, so it must have ended before
  // either is released.
  thread_.join();
  server_.reset();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::unique_ptr<RawClient> ServerThread::connect() const {
  auto client = std::make_unique<RawClient>();
  EXPECT_TRUE(client->connect_unix(socket_path_)) << std::strerror(errno);
  return client;
}

}  // namespace test_support

/*
 * Runs a Server on a background thread for the life of the object. Both constructors end in
 * start(), which opens the listener before it starts the thread, so the socket exists by the time
 * a test can call connect(). The stop pipe carries the request to end: run() gets its read end,
 * and the destructor writes to the other.
 */
#include "refserver/testing/server_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/error_text.h"
#include "refserver/sqlite/database_file.h"
#include "refserver/sqlite/sqlite_engine.h"

namespace test_support {

using refserver::Server;

ServerThread::ServerThread()
    : socket_path_(dir_.file("server.sock")), database_path_(dir_.file("test.db")) {
  const common::Status prepared = refserver::prepare_database(database_path_);
  EXPECT_TRUE(prepared.ok()) << prepared.message();
  start(refserver::sqlite_session_factory(database_path_), database_path_);
}

ServerThread::ServerThread(refserver::SessionFactory open_session)
    : socket_path_(dir_.file("server.sock")), database_path_(dir_.file("unused.db")) {
  start(std::move(open_session), "the test engine");
}

void ServerThread::start(refserver::SessionFactory open_session,
                         const std::string& session_target) {
  const common::Status opened = listener_.open(socket_path_, "", 0);
  EXPECT_TRUE(opened.ok()) << opened.message();
  EXPECT_EQ(pipe(stop_pipe_), 0);
  server_ = std::make_unique<Server>(listener_, std::move(open_session), session_target);
  // The thread uses this object's members through `this`, so the object must stay in place until
  // the join.
  thread_ = std::thread([this] {
    const common::Status served = server_->run(stop_pipe_[0]);
    EXPECT_TRUE(served.ok()) << served.message();
  });
}

ServerThread::~ServerThread() {
  const char byte = 1;
  EXPECT_EQ(write(stop_pipe_[1], &byte, 1), 1);
  // The join comes before the reset and the closes because the thread uses server_ and the pipe's
  // read end until run() returns.
  thread_.join();
  server_.reset();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::unique_ptr<RawClient> ServerThread::connect() const {
  auto client = std::make_unique<RawClient>();
  EXPECT_TRUE(client->connect_unix(socket_path_)) << common::error_text(errno);
  return client;
}

}  // namespace test_support

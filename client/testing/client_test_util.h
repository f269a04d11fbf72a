#pragma once
// Shared pieces of the dbclient tests: a fixture that runs a TestServer for each test, files
// removed when the test program exits (death tests leave without running destructors), a check
// of zeroed buffers, and a timer whose signals interrupt the calls that wait.

#include <signal.h>

#include <csignal>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testserver/stand_in_server.h"

// Runs the stand-in server for one test; the server and its socket file go when the test ends.
class ClientTest : public ::testing::Test {
 protected:
  // Death tests re-run the test in a fresh process, so that each child has its own server thread
  // instead of a fork of this one's.
  ClientTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  void start_unix(const testserver::ServerScript& script = {});
  void start_tcp(const testserver::ServerScript& script = {});
  // A connection to the running server through connect_database.
  int connect();

  testserver::TestServer server_;
};

// Removes the file at path when the test program ends, by whatever exit.
void remove_at_exit(const std::string& path);

// A TCP port on 127.0.0.1 that refuses connections until the test program ends: bound, never
// listening.
int refusing_port();

// A Unix-domain socket that listens with its backlog full, so that a connect to it finds no room
// until accept_one() takes a queued connection. full() says whether filling it worked.
class FullBacklog {
 public:
  FullBacklog();
  ~FullBacklog();
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;

  bool full() const { return full_; }
  const std::string& path() const { return path_; }
  // Takes the oldest queued connection, making room for one more; once only. May run in another
  // thread, joined before the destructor.
  void accept_one();

 private:
  std::string path_;
  int listener_ = -1;
  std::vector<int> queued_;  // the connections that fill the backlog
  int accepted_ = -1;
  bool full_ = false;
};

// True if all size bytes at buffer are zero.
bool all_zero(const char* buffer, size_t size);

// SIGALRM every 5 ms from construction until stop(); each alarm counts in count() and sets
// stop_flag(). The handler is installed without SA_RESTART, so that a blocked write, receive or
// poll returns early. The destructor stops the timer and puts the previous handler back. One at a
// time.
class AlarmEvery5ms {
 public:
  AlarmEvery5ms();
  ~AlarmEvery5ms();
  AlarmEvery5ms(const AlarmEvery5ms&) = delete;
  AlarmEvery5ms& operator=(const AlarmEvery5ms&) = delete;

  // Safe from any thread.
  static void stop();
  // The alarms so far.
  static int count();
  // 0 until the first alarm, then 1: a stop flag that a signal sets, as a program's handler does.
  static const volatile std::sig_atomic_t* stop_flag();

 private:
  struct sigaction previous_;
};

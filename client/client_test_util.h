#pragma once
// Shared pieces of the dbclient tests: a fixture that runs a TestServer for each test, files
// removed when the test program exits (death tests leave without running destructors), and a
// check of zeroed buffers.

#include <string>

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

// True if all size bytes at buffer are zero.
bool all_zero(const char* buffer, size_t size);

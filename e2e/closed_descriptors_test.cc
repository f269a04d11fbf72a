// conctest and refserver started with some of descriptors 0 to 2 closed: their own files and
// sockets never take those numbers, so nothing meant for standard output or standard error lands
// in them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client/dbclient.h"
#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using testserver::CloseRule;
using testserver::Hangup;
using testserver::ServerScript;

class ClosedDescriptors : public testing::Test {
 protected:
  test_support::TempDir scratch_;
  const std::string dir_ = scratch_.path();
};

// The library prints "Connection has been closed" on standard output each time a receive finds
// the connection closed. With standard output closed, the reply log would otherwise take
// descriptor 1, and once the standard output buffer fills, those lines would land in the log.
TEST_F(ClosedDescriptors, ConctestKeepsTheLibrarysMessagesOutOfTheReplyLog) {
  // Session 0 is answered; sessions 1 to 400 find their connection closed, 400 messages of 27
  // bytes, more than a standard output buffer holds.
  constexpr int CLOSED_SESSIONS = 400;
  std::string text, permutation = "permutation";
  ServerScript script;
  for (int s = 0; s <= CLOSED_SESSIONS; ++s) {
    std::string n = std::to_string(s);
    text += "session t" + n + "\nstep a" + n + " { a" + n + " }\n";
    permutation += " a" + n;
    // Connection 1 is the setup connection, so session s has connection s + 2.
    if (s > 0) script.closes.push_back(CloseRule{s + 2, 1, Hangup::INSTEAD_OF_REPLY});
  }
  const std::string case_path = dir_ + "/test.case";
  std::ofstream(case_path) << text << permutation << "\n";
  for (const std::string closed : {"1", "01", "12", "012"}) {
    SCOPED_TRACE("closed: " + closed);
    testserver::TestServer server;
    ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("cd"), script).ok())
        << server.error();
    const std::string log = dir_ + "/test.out";
    ChildOptions options;
    options.closed = closed;
    options.stdout_path = "/dev/null";
    options.stderr_path = dir_ + "/stderr";
    ChildProcess conctest;
    ASSERT_TRUE(conctest.start({CONCTEST_PATH, "-s", server.unix_path(), case_path, log}, options));
    EXPECT_EQ(conctest.wait(), 0) << read_file(options.stderr_path);
    std::string content = read_file(log);
    EXPECT_EQ(content.size(), 4u) << content.substr(0, 100);
    EXPECT_EQ(content.substr(0, 4), "2:a0");
    if (closed.find('2') == std::string::npos) {
      EXPECT_EQ(read_file(options.stderr_path), "");
    }
  }
}

// True when the socket at path accepts a connection (a probe, closed at once). The socket file
// appears when the server binds it, a moment before it listens: only a connection tells.
bool accepts_connections(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool accepted =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return accepted;
}

// Waits until the socket at path accepts connections, for at most ten seconds, then connects
// through the client library.
int connect_when_listening(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts_connections(path)) return connect_database(path.c_str(), nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST_F(ClosedDescriptors, RefserverServesAndStopsCleanly) {
  for (const std::string closed : {"0", "1", "02", "012"}) {
    SCOPED_TRACE("closed: " + closed);
    const std::string socket = dir_ + "/rs.sock";
    ChildOptions options;
    options.closed = closed;
    options.stdout_path = dir_ + "/stdout";
    options.stderr_path = dir_ + "/stderr";
    ChildProcess server;
    ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}, options));
    int fd = connect_when_listening(socket);
    ASSERT_GE(fd, 0);
    char response[RESPONSE_BUFFER_SIZE];
    EXPECT_EQ(send_recv_sql(fd, "create table t (x int)", response), 3);
    EXPECT_STREQ(response, "OK\n");
    EXPECT_GT(send_recv_sql(fd, "select count(*) as n from t", response), 0);
    EXPECT_STREQ(response, "n\n0\n");
    disconnect(fd);
    server.send_signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
    if (closed.find('1') == std::string::npos) {
      EXPECT_EQ(read_file(options.stdout_path).rfind("refserver: listening on " + socket, 0), 0u);
    }
    if (closed.find('2') == std::string::npos) {
      EXPECT_EQ(read_file(options.stderr_path), "");
    }
  }
}

}  // namespace

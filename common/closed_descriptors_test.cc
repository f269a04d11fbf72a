// conctest and refserver started with some of descriptors 0 to 2 closed: their own files and
// sockets never take those numbers, so nothing meant for standard output or standard error lands
// in them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client/dbclient.h"
#include "common/child_run.h"
#include "testserver/stand_in_server.h"

namespace {

using testserver::CloseRule;
using testserver::Hangup;
using testserver::ServerScript;

class ClosedDescriptors : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/closed-descriptors-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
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
    if (s > 0) script.closes.push_back(CloseRule{s + 2, 1, Hangup::kInsteadOfReply});
  }
  const std::string case_path = dir_ + "/test.case";
  std::ofstream(case_path) << text << permutation << "\n";
  for (const std::string closed : {"1", "01", "12", "012"}) {
    SCOPED_TRACE("closed: " + closed);
    testserver::TestServer server;
    ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("cd"), script)) << server.error();
    const std::string log = dir_ + "/test.out";
    ChildRun run;
    run.argv = {CONCTEST_PATH, "-s", server.unix_path(), case_path, log};
    run.closed = closed;
    run.stderr_path = dir_ + "/stderr";
    EXPECT_EQ(run_child(run), 0) << file_content(run.stderr_path);
    std::string content = file_content(log);
    EXPECT_EQ(content.size(), 4u) << content.substr(0, 100);
    EXPECT_EQ(content.substr(0, 4), "2:a0");
    if (closed.find('2') == std::string::npos) {
      EXPECT_EQ(file_content(run.stderr_path), "");
    }
  }
}

// Waits until a connection to the socket at path is accepted, for at most ten seconds.
int connect_when_listening(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      return connect_database(path.c_str(), nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST_F(ClosedDescriptors, RefserverServesAndStopsCleanly) {
  for (const std::string closed : {"0", "1", "02", "012"}) {
    SCOPED_TRACE("closed: " + closed);
    const std::string socket = dir_ + "/rs.sock";
    ChildRun run;
    run.argv = {REFSERVER_PATH, "-s", socket};
    run.closed = closed;
    run.stdout_path = dir_ + "/stdout";
    run.stderr_path = dir_ + "/stderr";
    pid_t pid = start_child(run);
    ASSERT_GT(pid, 0);
    int fd = connect_when_listening(socket);
    ASSERT_GE(fd, 0);
    char response[RESPONSE_BUFFER_SIZE];
    EXPECT_EQ(send_recv_sql(fd, "create table t (x int)", response), 3);
    EXPECT_STREQ(response, "OK\n");
    EXPECT_GT(send_recv_sql(fd, "select count(*) as n from t", response), 0);
    EXPECT_STREQ(response, "n\n0\n");
    disconnect(fd);
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_child(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
    if (closed.find('1') == std::string::npos) {
      EXPECT_EQ(file_content(run.stdout_path).rfind("refserver: listening on " + socket, 0), 0u);
    }
    if (closed.find('2') == std::string::npos) {
      EXPECT_EQ(file_content(run.stderr_path), "");
    }
  }
}

}  // namespace

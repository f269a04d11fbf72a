#include <string>
#include <vector>

#include "client/dbclient.h"
#include "client/testing/client_test_util.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::string_literals;
using testserver::Hangup;
using testserver::ServerScript;

class DbclientStartTest : public ClientTest {
 protected:
  // Writes content to the script file of the test, replacing what an earlier call wrote, and
  // returns its path.
  std::string write_script(const std::string& content) {
    const std::string path = dir_.file("script.sql");
    EXPECT_TRUE(test_support::write_file(path, content)) << path;
    return path;
  }

  test_support::TempDir dir_;
};

// Each line is one statement, sent exactly as it stands in the file.
TEST_F(DbclientStartTest, SendsEveryLineAsItStands) {
  struct Case {
    std::string script;
    std::string wire;
  } cases[] = {
      {"a\n\nc", "a\0\0c\0"s},    // empty line, last line without LF
      {"x\r\ny\n", "x\r\0y\0"s},  // CR kept; final LF adds no statement
      {"", ""},                   // empty script sends nothing
      {"  spaced  \n", "  spaced  \0"s},
      {std::string(20000, 'l') + "\n", std::string(20000, 'l') + '\0'},
  };
  start_unix();
  int conn = 0;
  for (const Case& c : cases) {
    int fd = connect();
    start_test(fd, write_script(c.script));
    disconnect(fd);
    ++conn;
    ASSERT_TRUE(server_.wait_for_closed(conn));
    EXPECT_EQ(server_.received(conn), c.wire) << c.script.substr(0, 20);
  }
}

TEST_F(DbclientStartTest, MissingScriptSendsNothing) {
  start_unix();
  int fd = connect();
  start_test(fd, "/nonexistent/script.sql");
  disconnect(fd);
  ASSERT_TRUE(server_.wait_for_closed(1));
  EXPECT_EQ(server_.received(1), "");
}

TEST_F(DbclientStartTest, StopsAtTheStatementWhoseReplyNeverCame) {
  ServerScript script;
  script.closes = {{0, 2, Hangup::INSTEAD_OF_REPLY}};
  start_unix(script);
  int fd = connect();
  testing::internal::CaptureStdout();
  start_test(fd, write_script("a\nb\nc\nd\n"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connection has been closed\n");
  EXPECT_EQ(server_.statements(1), (std::vector<std::string>{"a", "b"}));
  disconnect(fd);
}

// The server hangs up right after its first reply: the second statement is the last one the
// script sends, and exactly one message tells of the end.
TEST_F(DbclientStartTest, ServerClosingAfterFirstReplyEndsTheScript) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::AFTER_REPLY}};
  start_tcp(script);
  int fd = connect();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  start_test(fd, write_script("a\nb\nc\nd\n"));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE((out == "Connection has been closed\n" && err.empty()) ||
              (out.empty() && err == "Connection was broken: Connection reset by peer\n"))
      << out << err;
  std::vector<std::string> seen = server_.statements(1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "a");
  EXPECT_LE(seen.size(), 2u);  // "b" only if it came in before the hang-up
  disconnect(fd);
}

}  // namespace

// The dbclient program end to end: scripts played against refserver (the transcript, --record and
// --expected, a missing script, an address where nothing listens) and against the stand-in
// server's planted faults (a server that closes the connection, one that stays silent, a reply
// too long for one receive).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dbclient.h"
#include "refserver/testing/server_thread.h"
#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::string_literals;

// Runs the real program as a child process, with its scripts and transcripts in a temporary
// directory that belongs to the one test.
class DbclientProgramTest : public testing::Test {
 protected:
  // Writes content to dir_/name and returns its path.
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(test_support::write_file(path, content)) << path;
    return path;
  }

  // Runs dbclient with args to its end; its output is then in stdout_ and stderr_.
  int run(const std::vector<std::string>& args) {
    // The child takes a full argument vector, so the program's path goes first and args follow it.
    std::vector<std::string> argv = {DBCLIENT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ChildProcess child;
    EXPECT_TRUE(child.start(argv));
    // The output is collected after the child has ended, so that it is complete.
    int status = child.wait();
    stdout_ = child.standard_output();
    stderr_ = child.standard_error();
    return status;
  }

  test_support::TempDir dir_;
  // Overwritten by each run, so a test must check them before it runs the program again.
  std::string stdout_, stderr_;
};

const std::string SETUP_SCRIPT =
    "create table t (a int);\n"
    "insert into t values (7);\n";
// The second statement is misspelled on purpose: an error reply is still an answer, so the play
// goes on and the exit status stays 0.
const std::string QUERY_SCRIPT =
    "select a from t;\n"
    "selec 1;\n";

TEST_F(DbclientProgramTest, PrintsEachStatementThenItsReplyOverOneConnection) {
  test_support::ServerThread server;
  std::string setup = write("setup.sql", SETUP_SCRIPT);
  std::string query = write("query.sql", QUERY_SCRIPT);
  ASSERT_EQ(run({"-s", server.socket_path(), setup, query}), 0) << stderr_;
  // The table made by the first script is there for the second: one connection for both.
  EXPECT_EQ(stdout_,
            "script setup.sql\n"
            "1: create table t (a int);\n"
            "OK\n"
            "2: insert into t values (7);\n"
            "OK\n"
            "script query.sql\n"
            "1: select a from t;\n"
            "a\n"
            "7\n"
            "2: selec 1;\n"
            "ERROR: near \"selec\": syntax error\n");
  EXPECT_EQ(stderr_, "");
}

// Records a transcript, compares a second run with it, then alters the file and compares a third.
// Each run has a server of its own, so that the setup script starts from the same state each time.
TEST_F(DbclientProgramTest, RecordedTranscriptMatchesAndAChangedOneShowsItsDiff) {
  std::string setup = write("setup.sql", SETUP_SCRIPT);
  std::string query = write("query.sql", QUERY_SCRIPT);
  std::string expected = dir_.file("query.expected");
  {
    test_support::ServerThread server;
    ASSERT_EQ(run({"-s", server.socket_path(), "--record", expected, setup, query}), 0) << stderr_;
    // With --record the transcript goes to the file and standard output stays empty.
    EXPECT_EQ(stdout_, "");
  }
  std::string recorded = test_support::read_file(expected);
  EXPECT_NE(recorded.find("1: select a from t;\na\n7\n"), std::string::npos) << recorded;
  {
    test_support::ServerThread server;
    EXPECT_EQ(run({"-s", server.socket_path(), "--expected", expected, setup, query}), 0)
        << stdout_ << stderr_;
    EXPECT_EQ(stdout_, "");
    EXPECT_EQ(stderr_, "");
  }
  // The same scripts against a transcript that expects another value.
  std::string changed = recorded;
  // The line feeds on both sides make the match the reply line "7" and not the 7 inside "values
  // (7)". The pattern is three characters long, hence the 3.
  changed.replace(changed.find("\n7\n"), 3, "\n8\n");
  // Writes over the recorded file, so expected now names the altered transcript.
  write("query.expected", changed);
  {
    test_support::ServerThread server;
    EXPECT_EQ(run({"-s", server.socket_path(), "--expected", expected, setup, query}), 1);
    EXPECT_NE(stdout_.find("--- " + expected + "\n+++ transcript\n"), std::string::npos) << stdout_;
    // The file's line is on the minus side and the line just received on the plus side.
    EXPECT_NE(stdout_.find("\n-8\n+7\n"), std::string::npos) << stdout_;
    // A difference is reported by the diff and exit status 1, not as a trouble on standard error.
    EXPECT_EQ(stderr_, "");
  }
}

TEST_F(DbclientProgramTest, MissingScriptIsOneLineAndNothingIsSent) {
  testserver::TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("dbc-miss")).ok()) << server.error();
  std::string present = write("present.sql", "select 1\n");
  std::string missing = dir_.file("missing.sql");
  // The readable script comes first, which shows that all scripts are read before the first one is
  // played.
  EXPECT_EQ(run({"-s", server.unix_path(), present, missing}), 2);
  EXPECT_EQ(stderr_, "dbclient: cannot read " + missing + ": No such file or directory\n");
  EXPECT_EQ(stdout_, "");
  // Not even a connection is made, let alone a statement sent.
  EXPECT_EQ(server.connections_accepted(), 0);
}

TEST_F(DbclientProgramTest, NoServerIsExitThreeNamingWhere) {
  std::string script = write("a.sql", "select 1\n");
  // Nothing creates this file, so the connect fails with the system's "No such file or directory".
  std::string socket = dir_.file("nothing.sock");
  EXPECT_EQ(run({"-s", socket, script}), 3);
  EXPECT_EQ(stderr_, "dbclient: cannot connect to " + socket + ": No such file or directory\n");
}

TEST_F(DbclientProgramTest, ServerThatGoesAwayEndsThePlayThere) {
  testserver::ServerScript faulty;
  // On connection 1, the server closes instead of replying to statement 2.
  faulty.closes.push_back({1, 2, testserver::Hangup::INSTEAD_OF_REPLY});
  testserver::TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("dbc-gone"), faulty).ok())
      << server.error();
  std::string script = write("a.sql", "one\ntwo\nthree\n");
  std::string later = write("b.sql", "four\n");
  EXPECT_EQ(run({"-s", server.unix_path(), script, later}), 3);
  EXPECT_EQ(stdout_,
            "script a.sql\n"
            "1: one\n"
            "1:one\n"
            "\\ no line end\n"
            "2: two\n"
            "... line 2 ended by the server: connection closed by the server\n");
  EXPECT_EQ(stderr_, "dbclient: a.sql:2: ended by the server: connection closed by the server\n");
  // "two" did reach the server before it closed; "three" was not sent.
  EXPECT_EQ(server.statements(1), (std::vector<std::string>{"one", "two"}));
}

TEST_F(DbclientProgramTest, SilentServerIsGivenUpAfterTheWait) {
  testserver::ServerScript silent;
  // The server gives no reply to a statement with exactly this text.
  silent.silent.insert("wait for me");
  testserver::TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("dbc-wait"), silent).ok())
      << server.error();
  std::string script = write("a.sql", "wait for me\nnever sent\n");
  EXPECT_EQ(run({"-s", server.unix_path(), "-w", "100", script}), 3);
  EXPECT_EQ(stdout_,
            "script a.sql\n"
            "1: wait for me\n"
            "... line 1 given up: no reply within 100 ms\n");
  EXPECT_EQ(stderr_, "dbclient: a.sql:1: given up: no reply within 100 ms\n");
  // Giving up ends the play, so the second statement does not reach the server.
  EXPECT_EQ(server.statements(1), (std::vector<std::string>{"wait for me"}));
}

TEST_F(DbclientProgramTest, ReplyLongerThanOneReceiveIsMarkedAndItsRestIsUnexpected) {
  testserver::ServerScript long_reply;
  // Ten bytes more than one receive takes: the first receive fills the 8192-byte buffer and ten
  // bytes are left on the connection.
  long_reply.reply_size = RESPONSE_BUFFER_SIZE + 10;
  testserver::TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("dbc-long"), long_reply).ok())
      << server.error();
  std::string script = write("a.sql", "long\nnext\n");
  EXPECT_EQ(run({"-s", server.unix_path(), script}), 3);
  const std::string reply = testserver::pattern_reply(RESPONSE_BUFFER_SIZE + 10);
  EXPECT_EQ(stdout_, "script a.sql\n1: long\n" + reply.substr(0, RESPONSE_BUFFER_SIZE) +
                         "\n\\ no line end\n"
                         "\\ possibly cut: the reply filled the 8192-byte receive buffer\n"
                         "... unexpected bytes from the server after line 1: '" +
                         reply.substr(RESPONSE_BUFFER_SIZE) +
                         "'\n"
                         "2: next\n" +
                         reply.substr(0, RESPONSE_BUFFER_SIZE) +
                         "\n\\ no line end\n"
                         "\\ possibly cut: the reply filled the 8192-byte receive buffer\n");
  // Looks for the start of the message only, since the unexpected bytes themselves follow it.
  EXPECT_NE(stderr_.find("dbclient: a.sql:1: unexpected bytes from the server after line 1: "),
            std::string::npos)
      << stderr_;
}

// The program sends a script's statements byte for byte as the library's start_test does.
TEST_F(DbclientProgramTest, SendsTheSameBytesAsTheLibrarysRunner) {
  // Four statements: "a", an empty one, one with outer spaces and a carriage return, and a last
  // one without a line feed.
  const std::string text = "a\n\n  b ;\r\nlast";
  std::string script = write("a.sql", text);
  testserver::TestServer by_program, by_library;
  ASSERT_TRUE(by_program.start_unix(testserver::unique_socket_path("dbc-p")).ok());
  ASSERT_TRUE(by_library.start_unix(testserver::unique_socket_path("dbc-l")).ok());
  ASSERT_EQ(run({"-s", by_program.unix_path(), script}), 0) << stderr_;
  int fd = init_unix_sock(by_library.unix_path().c_str());
  ASSERT_GE(fd, 0);
  start_test(fd, script);
  disconnect(fd);
  // The server records statements on its own side of the connection, so wait until all four have
  // arrived before comparing.
  ASSERT_TRUE(by_library.wait_for_statements(4));
  EXPECT_EQ(by_program.received(1), by_library.received(1));
  // Pins the bytes themselves, as two equal but wrong streams would pass the comparison above.
  // Each statement ends with a NUL, and the s suffix keeps the NULs inside the literal from
  // cutting it short.
  EXPECT_EQ(by_program.received(1), "a\0\0  b ;\r\0last\0"s);
}

TEST_F(DbclientProgramTest, PlaysOverTcpToHostAndPort) {
  testserver::TestServer server;
  // Port 0 lets the system pick a free port, which server.port() then tells.
  ASSERT_TRUE(server.start_tcp(0).ok()) << server.error();
  std::string script = write("a.sql", "select 1\n");
  EXPECT_EQ(run({"-h", "127.0.0.1", "-p", std::to_string(server.port()), script}), 0) << stderr_;
  EXPECT_EQ(stdout_, "script a.sql\n1: select 1\n1:select 1\n\\ no line end\n");
  EXPECT_EQ(server.statements(1), (std::vector<std::string>{"select 1"}));
}

TEST_F(DbclientProgramTest, HelpAndVersion) {
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(stdout_, "dbclient "s + DBCLIENT_VERSION + "\n");
  EXPECT_EQ(run({"--help"}), 0);
  // rfind with position 0 matches only at the very start, so this is a test for a prefix.
  EXPECT_EQ(stdout_.rfind("Usage: dbclient ", 0), 0u) << stdout_;
  EXPECT_EQ(run({}), 2);
  // The hint in brackets is added by the program; the parser's own message ends before it.
  EXPECT_EQ(stderr_, "dbclient: no script to play (see dbclient --help)\n");
}

}  // namespace

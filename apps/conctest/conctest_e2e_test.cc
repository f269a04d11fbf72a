// End-to-end runs of the conctest program against the stand-in server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "conctest/testing/conctest_process_fixture.h"
#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace testserver {
// Shown by the test runner in place of the raw value.
void PrintTo(Hangup how, std::ostream* os) {
  *os << (how == Hangup::RESET              ? "reset"
          : how == Hangup::INSTEAD_OF_REPLY ? "closed"
                                            : "after reply");
}
}  // namespace testserver

namespace conctest {

namespace {

using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;
using testserver::CloseRule;
using testserver::Hangup;
using testserver::ServerScript;
using testserver::TestServer;

// Two sessions: a1, a2 on t1 and b1 on t2, run as a1 b1 a2, after two setup statements.
constexpr const char* TWO_SESSIONS =
    "setup { s1; s2; }\n"
    "session t1\nstep a1 { a1 }\nstep a2 { a2\n  more; }\n"
    "session t2\nstep b1 { b1 }\n"
    "permutation a1 b1 a2\n";

class ConctestRunTest : public ConctestProcessTest {
 protected:
  // Runs the case in TWO_SESSIONS, or the one written, over a fresh Unix-domain server.
  int run_over_unix(const ServerScript& script) {
    if (!std::filesystem::exists(case_path_)) write_case(TWO_SESSIONS);
    EXPECT_TRUE(server_.start_unix(testserver::unique_socket_path("cc"), script).ok())
        << server_.error();
    return run({"-s", server_.unix_path(), case_path_, out_path_});
  }
};

TEST_F(ConctestRunTest, UnixSocketPathWinsOverHostAndPort) {
  write_case(TWO_SESSIONS);
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  // Neither the host nor the port exists; with -s they play no part.
  EXPECT_EQ(run({"-h", "no-such-host.invalid", "-p", "1", "-s", server_.unix_path(), case_path_,
                 out_path_}),
            0)
      << stderr_;
  EXPECT_EQ(output(), "2:a13:b12:a2\n  more;");
}

// A trailing -p lacks its argument: getopt reports it, and the port given before stays.
TEST_F(ConctestRunTest, TcpWithHostAndPortWhereTheLastValueWins) {
  write_case(TWO_SESSIONS);
  ASSERT_TRUE(server_.start_tcp(0).ok()) << server_.error();
  EXPECT_EQ(run({"-h", "no-such-host.invalid", "--port", "1", "--host=127.0.0.1", "-p",
                 std::to_string(server_.port()), case_path_, out_path_}),
            0)
      << stderr_;
  EXPECT_EQ(output(), "2:a13:b12:a2\n  more;");
  EXPECT_EQ(stderr_, "");
}

TEST_F(ConctestRunTest, ABadOptionIsOneLineWithStatusTwoAndNoFile) {
  write_case(TWO_SESSIONS);
  EXPECT_EQ(run({"-x", case_path_, out_path_}), 2);
  EXPECT_EQ(stderr_, "conctest: unknown option '-x' (see conctest --help)\n");
  EXPECT_EQ(run({case_path_, out_path_, "--socket"}), 2);
  EXPECT_EQ(stderr_, "conctest: option '--socket' needs a value (see conctest --help)\n");
  EXPECT_FALSE(std::filesystem::exists(out_path_));
}

// A -p that is not a port 1 to 65535 is refused like the other programs refuse it, before any
// file is opened and before the operands are looked at.
TEST_F(ConctestRunTest, ABadPortIsOneLineWithStatusTwoAndNoFile) {
  write_case(TWO_SESSIONS);
  const std::vector<std::vector<std::string>> lines = {
      {"-p", "abc", case_path_, out_path_},
      {"--port=0", case_path_, out_path_},
      {"-p", "65536", case_path_, out_path_},
      {"-p", "8765x", "-w", "10", case_path_, out_path_},
      {"-p", ""}};
  for (const std::vector<std::string>& args : lines) {
    const std::string value = args[0] == "--port=0" ? "0" : args[1];
    EXPECT_EQ(run(args), 2) << args[0] << " " << value;
    EXPECT_EQ(stderr_, "conctest: bad port '" + value + "' (1 to 65535) (see conctest --help)\n");
  }
  EXPECT_FALSE(std::filesystem::exists(out_path_));
}

TEST_F(ConctestRunTest, DefaultsToTcpOn127001Port8765) {
  write_case(TWO_SESSIONS);
  if (!server_.start_tcp(8765).ok()) GTEST_SKIP() << "port 8765 is busy: " << server_.error();
  EXPECT_EQ(run({case_path_, out_path_}), 0) << stderr_;
  EXPECT_EQ(output(), "2:a13:b12:a2\n  more;");
}

TEST_F(ConctestRunTest, RepliesAreConcatenatedAndSetupRepliesLeftOut) {
  ServerScript script;
  script.replies = {
      {"s1;", "SETUP1"}, {"s2;", "SETUP2"}, {"a1", "A"}, {"b1", "B\n"}, {"a2\n  more;", "C"}};
  EXPECT_EQ(run_over_unix(script), 0) << stderr_;
  EXPECT_EQ(output(), "AB\nC");
}

TEST_F(ConctestRunTest, EachOperationGoesOnItsTransactionsConnectionInPermutationOrder) {
  EXPECT_EQ(run_over_unix({}), 0) << stderr_;
  // Connection 1 is the setup's, then one per session in file order.
  std::vector<testserver::ReceivedStatement> seen = server_.statements();
  std::vector<std::string> order;
  for (const auto& statement : seen) {
    order.push_back(std::to_string(statement.conn) + ":" + statement.text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"1:s1;", "1:s2;", "2:a1", "3:b1", "2:a2\n  more;"}));
  // Statements go out unchanged, each followed by one NUL.
  EXPECT_EQ(server_.received(2), std::string("a1\0a2\n  more;\0", 14));
  EXPECT_EQ(server_.connections_accepted(), 3);
  EXPECT_TRUE(server_.wait_for_closed(3));
  EXPECT_EQ(stdout_, "");
  EXPECT_EQ(stderr_, "");
}

TEST_F(ConctestRunTest, ACaseWithoutTransactionsStillOpensAndClosesTheSetupConnection) {
  write_case("permutation\n");
  std::ofstream(out_path_) << "stale";
  EXPECT_EQ(run_over_unix({}), 0) << stderr_;
  // The run may end before the server has taken the connection from its backlog: wait for the
  // close, which comes after the accept, and only then count.
  EXPECT_TRUE(server_.wait_for_closed(1));
  EXPECT_EQ(server_.connections_accepted(), 1);
  EXPECT_TRUE(std::filesystem::exists(out_path_));
  EXPECT_EQ(output(), "");
}

TEST_F(ConctestRunTest, SetupStopsAtAClosedConnectionAndTransactionsStillRun) {
  write_case("setup { s1; s2; s3; }\nsession t1\nstep a { a }\npermutation a\n");
  ServerScript script;
  script.closes = {CloseRule{1, 2, Hangup::INSTEAD_OF_REPLY}};
  EXPECT_EQ(run_over_unix(script), 0) << stderr_;
  EXPECT_EQ(server_.statements(1), (std::vector<std::string>{"s1;", "s2;"}));
  EXPECT_EQ(output(), "2:a");
  EXPECT_EQ(stdout_, "Connection has been closed\n");
}

// A receive that finds the connection closed (count 0) or reset (count < 0).
class ConctestFailedReceiveTest : public ConctestRunTest,
                                  public testing::WithParamInterface<Hangup> {};

TEST_P(ConctestFailedReceiveTest, LeavesNoTraceAndTheRunGoesOn) {
  write_case(
      "session t1\nstep a1 { a1 }\nsession t2\nstep b1 { b1 }\nstep b2 { b2 }\n"
      "permutation b1 a1 b2\n");
  ServerScript script;
  script.closes = {CloseRule{2, 1, GetParam()}};
  EXPECT_EQ(run_over_unix(script), 0) << stderr_;
  EXPECT_EQ(output(), "3:b13:b2");
  EXPECT_EQ(server_.statements(3), (std::vector<std::string>{"b1", "b2"}));
  if (GetParam() == Hangup::RESET) {
    EXPECT_NE(stderr_.find("Connection was broken"), std::string::npos) << stderr_;
  } else {
    EXPECT_EQ(stdout_, "Connection has been closed\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Hangups, ConctestFailedReceiveTest,
                         testing::Values(Hangup::INSTEAD_OF_REPLY, Hangup::RESET),
                         [](const testing::TestParamInfo<Hangup>& info) {
                           return info.param == Hangup::RESET ? "Reset" : "Closed";
                         });

TEST_F(ConctestRunTest, ConnectionFailureLeavesTheTruncatedFileEmpty) {
  write_case(TWO_SESSIONS);
  std::ofstream(out_path_) << "stale replies";
  std::string missing_socket = dir_ + "/no.sock";
  EXPECT_EQ(run({"-s", missing_socket, case_path_, out_path_}), 1);
  EXPECT_TRUE(std::filesystem::exists(out_path_));
  EXPECT_EQ(output(), "");
  EXPECT_NE(stderr_.find(missing_socket), std::string::npos) << stderr_;
}

TEST_F(ConctestRunTest, OneOrNoOperandGivesTheUsageMessageAndNoFile) {
  write_case(TWO_SESSIONS);
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-s", server_.unix_path()},
        std::vector<std::string>{"-s", server_.unix_path(), case_path_}}) {
    EXPECT_EQ(run(args), 1);
    EXPECT_EQ(stderr_, "Test_case and outfile_path needed.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(out_path_));
  EXPECT_EQ(server_.connections_accepted(), 0);
}

TEST_F(ConctestRunTest, UnopenableOutputFileIsReportedBeforeTheCaseIsRead) {
  // The case does not exist either: reading it would give a different message.
  std::string out_path = dir_ + "/no-such-dir/test.out";
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  EXPECT_EQ(run({"-s", server_.unix_path(), case_path_, out_path}), 1);
  EXPECT_EQ(stderr_,
            "conctest: cannot open " + out_path + ": " + common::error_text(ENOENT) + "\n");
  EXPECT_EQ(server_.connections_accepted(), 0);
}

TEST_F(ConctestRunTest, MalformedCaseIsReportedAndNothingIsSent) {
  write_case("session t1\nstep a1 { a1 }\npermutation a1\n  a2\n");
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  EXPECT_EQ(run({"-s", server_.unix_path(), case_path_, out_path_}), 1);
  EXPECT_EQ(stderr_, "conctest: " + case_path_ + ":4: undefined step 'a2' in the permutation\n");
  EXPECT_EQ(server_.connections_accepted(), 0);
  EXPECT_EQ(output(), "");  // truncated before the case was read
}

TEST_F(ConctestRunTest, MissingCaseIsReportedAndNothingIsSent) {
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  EXPECT_EQ(run({"-s", server_.unix_path(), case_path_, out_path_}), 1);
  EXPECT_EQ(stderr_,
            "conctest: cannot read " + case_path_ + ": " + common::error_text(ENOENT) + "\n");
  EXPECT_EQ(server_.connections_accepted(), 0);
}

TEST_F(ConctestRunTest, AReplyFillingTheWholeBufferIsWrittenExactly) {
  write_case("session t1\nstep a { a }\nstep b { b }\npermutation a b\n");
  ServerScript script;
  script.reply_size = 8192;
  EXPECT_EQ(run_over_unix(script), 0) << stderr_;
  std::string full = testserver::pattern_reply(8192);
  EXPECT_EQ(output(), full + full);
}

TEST_F(ConctestRunTest, EachReplyIsOnDiskBeforeTheNextOperationsReplyComes) {
  write_case("session t1\nstep a { a }\nstep b { b }\npermutation a b\n");
  ServerScript script;
  script.silent = {"b"};
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc"), script).ok())
      << server_.error();
  ChildProcess& child = start({"-s", server_.unix_path(), case_path_, out_path_});
  // The run now waits for b's reply, which never comes.
  ASSERT_TRUE(server_.wait_for_statements(2));
  EXPECT_EQ(child.wait(200), -1);
  EXPECT_EQ(output(), "2:a");
  child.kill();
}

// Every statement the server read, as "<conn>:<text>", in reading order.
std::vector<std::string> statements_by_connection(const TestServer& server) {
  std::vector<std::string> order;
  for (const auto& statement : server.statements()) {
    order.push_back(std::to_string(statement.conn) + ":" + statement.text);
  }
  return order;
}

// Setup, teardown, a session with its own setup and teardown, a step of two statements, an
// empty step, and two permutations, the second with markers (which this run ignores).
constexpr const char* EVERY_CONSTRUCT =
    "setup { s1; s2; }\n"
    "teardown { t1; t2 }\n"
    "session A\n"
    "setup { as; }\n"
    "step a1 { a1a; -- two statements\n a1b; }\n"
    "step a2 { /* none */ }\n"
    "teardown { at; }\n"
    "session \"B\"\n"
    "step b1 { b1 }\n"
    "permutation a1 b1 a2\n"
    "permutation b1(a1) a2\n"
    "  a1 (*)\n";

TEST_F(ConctestRunTest, EachPermutationRunsWithSetupSessionSetupsStepsSessionTeardownsAndTeardown) {
  write_case(EVERY_CONSTRUCT);
  EXPECT_EQ(run_over_unix({}), 0) << stderr_;
  // Per permutation: the setup's connection, one per session in file order, the teardown's.
  EXPECT_EQ(
      statements_by_connection(server_),
      (std::vector<std::string>{"1:s1;", "1:s2;", "2:as;", "2:a1a;", "2:-- two statements\n a1b;",
                                "3:b1", "2:at;", "4:t1;", "4:t2",  //
                                "5:s1;", "5:s2;", "6:as;", "7:b1", "6:a1a;",
                                "6:-- two statements\n a1b;", "6:at;", "8:t1;", "8:t2"}));
  // Only the steps' replies are logged, across both permutations.
  EXPECT_EQ(output(), "2:a1a;2:-- two statements\n a1b;3:b17:b16:a1a;6:-- two statements\n a1b;");
  EXPECT_TRUE(server_.wait_for_closed(8));
  EXPECT_EQ(server_.connections_accepted(), 8);
  EXPECT_EQ(stdout_, "");
  EXPECT_EQ(stderr_, "");
}

TEST_F(ConctestRunTest, WithoutPermutationsEveryInterleavingRunsInOrder) {
  write_case("session A\nstep a1 { a1 }\nstep a2 { a2 }\nsession B\nstep b1 { b1 }\n");
  EXPECT_EQ(run_over_unix({}), 0) << stderr_;
  // A A B, then A B A, then B A A; no teardown, so three connections per permutation.
  EXPECT_EQ(statements_by_connection(server_),
            (std::vector<std::string>{"2:a1", "2:a2", "3:b1", "5:a1", "6:b1", "5:a2", "9:b1",
                                      "8:a1", "8:a2"}));
  EXPECT_EQ(output(), "2:a12:a23:b15:a16:b15:a29:b18:a18:a2");
  EXPECT_TRUE(server_.wait_for_closed(9));
  EXPECT_EQ(server_.connections_accepted(), 9);
}

TEST_F(ConctestRunTest, TeardownStopsAtAClosedConnectionAndTheNextPermutationStillRuns) {
  write_case(EVERY_CONSTRUCT);
  ServerScript script;
  script.closes = {CloseRule{4, 1, Hangup::INSTEAD_OF_REPLY}};
  EXPECT_EQ(run_over_unix(script), 0) << stderr_;
  EXPECT_EQ(server_.statements(4), std::vector<std::string>{"t1;"});
  EXPECT_EQ(server_.statements(8), (std::vector<std::string>{"t1;", "t2"}));
  EXPECT_EQ(stdout_, "Connection has been closed\n");
}

TEST_F(ConctestRunTest, AReplyLogThatCannotBeWrittenIsReportedWithExitStatus1) {
  write_case(TWO_SESSIONS);
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  EXPECT_EQ(run({"-s", server_.unix_path(), case_path_, "/dev/full"}), 1);
  EXPECT_EQ(stderr_,
            std::string("conctest: cannot write /dev/full: ") + common::error_text(ENOSPC) + "\n");
  // The run stopped at the first reply it could not log.
  EXPECT_EQ(server_.statements(2), std::vector<std::string>{"a1"});
  EXPECT_EQ(server_.statement_count(), 3u);
}

// An endless device is no case file: refused before anything is read from it.
TEST_F(ConctestRunTest, AnEndlessCaseFileIsRefusedAndNothingIsSent) {
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cc")).ok()) << server_.error();
  EXPECT_EQ(run({"-s", server_.unix_path(), "/dev/zero", out_path_}), 1);
  EXPECT_EQ(stderr_, "conctest: cannot read /dev/zero: not a regular file\n");
  EXPECT_EQ(server_.connections_accepted(), 0);
}

// A step whose reply is long in coming gets one line on standard error naming it and -w, and the
// run is the same: the same statements on the same connections, the same log. The notice's time
// is shortened through its environment variable; a reply that comes before it gets no line, and
// a run with -w, whose waits have their limit, gets none either.
TEST_F(ConctestRunTest, AStepLongWithoutAReplyIsToldOnceAndTheRunIsUnchanged) {
  const std::string line =
      "conctest: step b1 has had no reply for 150 ms; without -w, a step that waits on a lock "
      "blocks the run; give -w MS\n";
  struct Case {
    const char* notice_ms;
    int delay_ms;
    std::vector<std::string> mode;
    std::string line;
  } cases[] = {
      {"150", 700, {}, line},
      {"2000", 0, {}, ""},
      {"150", 700, {"-t"}, line},
      {"150", 700, {"-w", "2000"}, ""},
  };
  write_case(TWO_SESSIONS);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notice_ms) + " " + testing::PrintToString(c.mode));
    ServerScript script;
    script.reply_delays_ms["b1"] = c.delay_ms;
    TestServer server;
    ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("cc-slow"), script).ok())
        << server.error();
    std::vector<std::string> argv = {
        "env", std::string("CONCTEST_SLOW_REPLY_NOTICE_MS=") + c.notice_ms, CONCTEST_PATH};
    argv.insert(argv.end(), c.mode.begin(), c.mode.end());
    for (const std::string& arg : {std::string("-s"), server.unix_path(), case_path_, out_path_}) {
      argv.push_back(arg);
    }
    ChildProcess child;
    ASSERT_TRUE(child.start(argv));
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.standard_error(), c.line);
    EXPECT_EQ(child.standard_output(), "");
    if (c.mode != std::vector<std::string>{"-t"}) {
      EXPECT_EQ(output(), "2:a13:b12:a2\n  more;");
    } else {
      // The transcript holds every statement with its reply, b1's where it always is.
      EXPECT_NE(output().find("step b1: b1\n3:b1\n\\ no line end\nstep a2:"), std::string::npos)
          << output();
    }
    std::vector<std::string> order;
    for (const auto& statement : server.statements()) {
      order.push_back(std::to_string(statement.conn) + ":" + statement.text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1:s1;", "1:s2;", "2:a1", "3:b1", "2:a2\n  more;"}));
  }
}

// Every mode names the same address and reason when it cannot connect: the default run in the
// client library's words, the others in conctest's line.
TEST_F(ConctestRunTest, EveryModeNamesTheSameAddressAndReasonWhenItCannotConnect) {
  write_case(TWO_SESSIONS);
  const std::string socket = dir_ + "/nope.sock";
  const std::string own_line =
      "conctest: cannot connect to " + socket + ": " + common::error_text(ENOENT) + "\n";
  struct Case {
    std::vector<std::string> mode;
    std::string message;
  } cases[] = {
      {{},
       "failed to connect to server. unix socket path '" + socket + "'. error " +
           common::error_text(ENOENT)},
      {{"-w", "100"}, own_line},
      {{"-t"}, own_line},
      {{"-w", "100", "-t"}, own_line},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.mode;
    for (const std::string& arg : {std::string("-s"), socket, case_path_, out_path_}) {
      args.push_back(arg);
    }
    SCOPED_TRACE(testing::PrintToString(c.mode));
    EXPECT_EQ(run(args), 1);
    EXPECT_EQ(stderr_, c.message);
  }
}

}  // namespace

}  // namespace conctest

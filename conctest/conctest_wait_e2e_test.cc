// End-to-end runs of the conctest program with -w and -t, and its --help and --version, against
// the stand-in server in its lock mode.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conctest/conctest_process_fixture.h"
#include "conctest/lock_script.h"
#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;
using testserver::CloseRule;
using testserver::Hangup;
using testserver::ServerScript;
using testserver::TestServer;

// s1 takes lock a; s2 asks for it and waits until s1 commits.
constexpr const char* LOCK_CASE =
    "session s1\nstep s1a { s1 take a }\nstep s1c { s1 commit }\n"
    "session s2\nstep s2a { s2 take a }\nstep s2c { s2 commit }\n"
    "permutation s1a s2a s1c s2c\n";

// s1 and s2 each take one lock and then ask for the other's.
constexpr const char* DEADLOCK_CASE =
    "session s1\nstep s1a { s1 take a }\nstep s1b { s1 take b }\nstep s1c { s1 commit }\n"
    "session s2\nstep s2a { s2 take b }\nstep s2b { s2 take a }\nstep s2c { s2 commit }\n"
    "permutation s1a s2a s1b s2b s1c s2c\n";

class ConctestWaitTest : public ConctestProcessTest {
 protected:
  // Starts the server with script and runs conctest with options, then the case and output.
  int run_against(const ServerScript& script, std::vector<std::string> options) {
    EXPECT_TRUE(server_.start_unix(testserver::unique_socket_path("cw"), script))
        << server_.error();
    options.insert(options.begin(), {"-s", server_.unix_path()});
    options.push_back(case_path_);
    options.push_back(out_path_);
    return run(options);
  }
};

TEST_F(ConctestWaitTest, HelpAndVersionPrintOnStandardOutputAndNeitherWritesNorConnects) {
  write_case(LOCK_CASE);
  std::string no_server = dir_ + "/no.sock";  // a connection attempt would fail with status 1
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(run({"-t", "-s", no_server, option, case_path_, out_path_}), 0);
    EXPECT_EQ(stderr_, "");
    EXPECT_FALSE(std::filesystem::exists(out_path_));
  }
  EXPECT_EQ(stdout_, std::string("conctest ") + CONCTEST_VERSION + "\n");
  run({"--help"});
  for (const char* needle :
       {"-s SOCKET_PATH, --socket SOCKET_PATH", "-h HOST, --host HOST", "-p PORT, --port PORT",
        "-w MS, --wait MS", "-t, --transcript", "--help", "--version", "TEST_CASE", "OUTPUT_FILE",
        "Exit status: 0", "1 for missing operands", "2 for a bad command line", "3 (with -w or -t)",
        "20 x MS and 2 seconds"}) {
    EXPECT_NE(stdout_.find(needle), std::string::npos) << needle;
  }
}

TEST_F(ConctestWaitTest, AWaitThatIsNotAWholeNumberOfMillisecondsIsRefused) {
  write_case(LOCK_CASE);
  for (const char* wait : {"", "-1", "10x", "1.5", "3600001"}) {
    SCOPED_TRACE(wait);
    EXPECT_EQ(run({"-w", wait, case_path_, out_path_}), 2);
    EXPECT_EQ(stderr_, std::string("conctest: -w takes a whole number of milliseconds up to ") +
                           "3600000, not '" + wait + "'\n");
    EXPECT_FALSE(std::filesystem::exists(out_path_));
  }
}

TEST_F(ConctestWaitTest, ProbeOptionsThatCannotWorkAreRefusedBeforeAnythingIsSent) {
  write_case(LOCK_CASE);
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  for (const Case& c :
       {Case{{"--blocked", "postgres"}, "--blocked needs -w MS (the give-up limit comes from it)"},
        Case{{"-w", "100", "--session-id", "select 1"}, "--session-id is used with --blocked only"},
        Case{{"-w", "100", "--blocked", "select f({id})"},
             "--blocked STATEMENT needs --session-id STATEMENT (or use --blocked postgres)"},
        Case{{"-w", "100", "--blocked", "", "--session-id", "x"},
             "--session-id and --blocked take a statement, not an empty text"}}) {
    std::vector<std::string> args = c.options;
    args.push_back(case_path_);
    args.push_back(out_path_);
    EXPECT_EQ(run(args), 2);
    EXPECT_EQ(stderr_, std::string("conctest: ") + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(out_path_));
  }
}

// A lock wait is marked at once though MS is far longer: the server said the step is blocked.
TEST_F(ConctestWaitTest, WithBlockedTheServerSaysWhichStepWaits) {
  write_case(LOCK_CASE);
  ServerScript script = lock_script();
  script.session_id_query = "which";
  script.blocked_query_prefix = "blocked ";
  EXPECT_EQ(run_against(script, {"-w", "600000", "-t", "--blocked", "blocked {id}",
                                 "--session-id", "which"}),
            0)
      << stderr_;
  EXPECT_EQ(output(),
            "permutation 1 of 1: s1a s2a s1c s2c\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n... step s2a waiting\n"
            "step s1c: s1 commit\ns1 committed\n"
            "... step s2a completed\ns2 has a\n"
            "step s2c: s2 commit\ns2 committed\n");
}

TEST_F(ConctestWaitTest, WithWaitTheRawLogHoldsTheRepliesInReportOrder) {
  write_case(LOCK_CASE);
  EXPECT_EQ(run_against(lock_script(), {"--wait", "300"}), 0) << stderr_;
  EXPECT_EQ(output(), "s1 has a\ns1 committed\ns2 has a\ns2 committed\n");
  EXPECT_EQ(stderr_, "");
  EXPECT_EQ(stdout_, "");
}

TEST_F(ConctestWaitTest, TranscriptOfSetupStepsAndTeardowns) {
  write_case(
      "setup { create; fill; }\nteardown { drop; }\n"
      "session s1\nsetup { s1 begin; }\nstep s1a { s1 take a }\nstep s1c { s1 commit }\n"
      "teardown { s1 end; }\n"
      "session s2\nstep s2a { s2 take a }\nstep s2c { s2 commit }\n"
      "permutation s1a s2a s1c s2c\n");
  ServerScript script = lock_script();
  script.replies["create;"] = "OK\n";
  script.replies["fill;"] = "two\nlines";
  script.replies["drop;"] = "OK\n";
  EXPECT_EQ(run_against(script, {"-t", "-w", "300"}), 0) << stderr_;
  EXPECT_EQ(output(),
            "permutation 1 of 1: s1a s2a s1c s2c\n"
            "setup: create;\nOK\n"
            "setup: fill;\ntwo\nlines\n\\ no line end\n"
            "session s1 setup: s1 begin;\n2:s1 begin;\n\\ no line end\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n... step s2a waiting\n"
            "step s1c: s1 commit\ns1 committed\n"
            "... step s2a completed\ns2 has a\n"
            "step s2c: s2 commit\ns2 committed\n"
            "session s1 teardown: s1 end;\n2:s1 end;\n\\ no line end\n"
            "teardown: drop;\nOK\n");
}

TEST_F(ConctestWaitTest, ADeadlockEndsTheRunWithStatus3NamingBothSteps) {
  write_case(DEADLOCK_CASE);
  EXPECT_EQ(run_against(lock_script(), {"-w", "100", "-t"}), 3);
  EXPECT_EQ(stderr_,
            "conctest: permutation 1: gave up waiting for s1b, s2b after 2000 ms without a reply; "
            "not run: s1c, s2c\n");
  std::string transcript = output();
  EXPECT_NE(transcript.find("... step s1b given up\n... step s2b given up\n"
                            "... step s1c not run\n... step s2c not run\n"),
            std::string::npos)
      << transcript;
}

// s1 holds a and b; its commit frees s2 and s3 at once. The markers of the case file decide the
// order of their reports: s3b's first, and s1c's own last.
TEST_F(ConctestWaitTest, MarkersInTheCaseFileChangeTheReportOrder) {
  write_case(
      "session s1\nstep s1a { s1 take a }\nstep s1b { s1 take b }\nstep s1c { s1 commit }\n"
      "session s2\nstep s2a { s2 take a }\n"
      "session s3\nstep s3b { s3 take b }\n"
      "permutation s1a s1b s2a (s3b) s3b s1c(*)\n");
  EXPECT_EQ(run_against(lock_script(), {"-w", "300"}), 0) << stderr_;
  EXPECT_EQ(output(), "s1 has a\ns1 has b\ns3 has b\ns2 has a\ns1 committed\n");
}

// Without -w the run waits for each reply, as it always has: it stays at s2a, and the log on disk
// holds the reply that came before.
TEST_F(ConctestWaitTest, TheDefaultRunStillWaitsAtALockWithTheEarlierReplyOnDisk) {
  write_case(LOCK_CASE);
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cw"), lock_script()))
      << server_.error();
  ChildProcess& child = start({"-s", server_.unix_path(), case_path_, out_path_});
  ASSERT_TRUE(server_.wait_for_statements(2));  // s2a is in: the run now waits for its reply
  EXPECT_EQ(output(), "s1 has a\n");
  EXPECT_EQ(child.wait(300), -1);  // still waiting
  child.kill();
  EXPECT_EQ(server_.statements().size(), 2u);
}

// The server closes s2's connection instead of answering s2a: the step is ended by the server,
// s2's later step is skipped, s1 goes on, and the status is 3.
TEST_F(ConctestWaitTest, AClosedConnectionEndsItsSessionAndGivesStatus3) {
  write_case(LOCK_CASE);
  ServerScript script = lock_script();
  script.closes = {CloseRule{3, 1, Hangup::INSTEAD_OF_REPLY}};
  EXPECT_EQ(run_against(script, {"-w", "300"}), 3);
  EXPECT_EQ(output(), "s1 has a\ns1 committed\n");
  EXPECT_EQ(stderr_,
            "conctest: permutation 1: step s2a ended by the server: connection closed by the "
            "server\n");
  EXPECT_EQ(stdout_, "");
  EXPECT_EQ(server_.statements(2), (std::vector<std::string>{"s1 take a", "s1 commit"}));
}

TEST_F(ConctestWaitTest, ATranscriptThatCannotBeWrittenIsReported) {
  write_case(LOCK_CASE);
  out_path_ = "/dev/full";
  EXPECT_EQ(run_against(lock_script(), {"-t", "-w", "300"}), 1);
  EXPECT_EQ(stderr_,
            std::string("conctest: cannot write /dev/full: ") + std::strerror(ENOSPC) + "\n");
  // The run stopped at the first line it could not write: nothing was sent.
  EXPECT_EQ(server_.statement_count(), 0u);
}

}  // namespace

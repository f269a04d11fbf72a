// End-to-end runs of the conctest program with -w and -t, and its --help and --version, against
// the stand-in server in its lock mode.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "conctest/testing/conctest_process_fixture.h"
#include "conctest/testing/lock_script.h"
#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace conctest {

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
    EXPECT_TRUE(server_.start_unix(testserver::unique_socket_path("cw"), script).ok())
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
        "20 x MS and 2 seconds",
        "without -w, a step that waits on a lock blocks the run; give -w MS"}) {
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

// Without -w the run waits for each reply without limit: it stays at s2a, and the log on disk
// holds the reply that came before.
TEST_F(ConctestWaitTest, TheDefaultRunWaitsAtALockWithTheEarlierReplyOnDisk) {
  write_case(LOCK_CASE);
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cw"), lock_script()).ok())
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
            std::string("conctest: cannot write /dev/full: ") + common::error_text(ENOSPC) + "\n");
  // The run stopped at the first line it could not write: nothing was sent.
  EXPECT_EQ(server_.statement_count(), 0u);
}

// The names of the files in dir, sorted.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Interrupted while a waiting step of two statements waits for its second reply (its first came
// after it was marked waiting): what was received is written, the step is marked interrupted,
// and the status is 128 + the signal. s3 holds b, which s2a's second statement asks for.
class ConctestInterruptTest : public ConctestWaitTest, public testing::WithParamInterface<int> {};

TEST_P(ConctestInterruptTest, WritesWhatWasReceivedAndEndsWithTheSignal) {
  write_case(
      "session s1\nstep s1a { s1 take a }\nstep s1c { s1 commit }\n"
      "session s2\nstep s2a { s2 take a; s2 take b }\n"  // the first statement keeps its ';'
      "session s3\nstep s3b { s3 take b }\n"
      "permutation s3b s1a s2a s1c\n");
  std::filesystem::path old_output = out_path_;
  std::ofstream(out_path_) << "an older transcript\n";
  ServerScript script = lock_script();
  script.lock_takes["s2 take a;"] = "a";
  script.replies["s2 take a;"] = "s2 has a\n";
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("ci"), script).ok())
      << server_.error();
  ChildProcess& child =
      start({"-t", "-w", "300", "-s", server_.unix_path(), case_path_, out_path_});
  ASSERT_TRUE(server_.wait_for_statements(5, 10000));        // s2 take b is in and waits for s3
  EXPECT_EQ(read_file(out_path_), "an older transcript\n");  // replaced only at the end
  child.send_signal(GetParam());
  EXPECT_EQ(child.wait(), 128 + GetParam());
  EXPECT_EQ(output(),
            "permutation 1 of 1: s3b s1a s2a s1c\n"
            "step s3b: s3 take b\ns3 has b\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a;\n... step s2a waiting\n"
            "step s1c: s1 commit\ns1 committed\n"
            "... step s2a resumed\ns2 has a\n"
            "step s2a: s2 take b\n... step s2a interrupted\n");
  EXPECT_EQ(child.standard_error(), "conctest: interrupted by signal " +
                                        std::to_string(GetParam()) +
                                        "; what was received is written\n");
  EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"test.case", "test.out"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ConctestInterruptTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param);
                         });

// Interrupted while a completed step is held by its marker: its reply is written with it.
TEST_F(ConctestWaitTest, AnInterruptWritesTheReplyOfAStepHeldByItsMarker) {
  write_case(
      "session s1\nstep s1a { s1 take a }\n"
      "session s2\nstep s2a { s2 take a }\n"
      "session s3\nstep s3b { s3 take b }\n"
      "permutation s1a s2a s3b(s2a)\n");
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cm"), lock_script()).ok())
      << server_.error();
  ChildProcess& child =
      start({"-t", "-w", "300", "-s", server_.unix_path(), case_path_, out_path_});
  ASSERT_TRUE(server_.wait_for_statements(3, 10000));
  usleep(400 * 1000);  // s3b's reply is in and held: the run waits for s2a
  child.send_signal(SIGINT);
  EXPECT_EQ(child.wait(), 128 + SIGINT);
  EXPECT_EQ(output(),
            "permutation 1 of 1: s1a s2a s3b(s2a)\n"
            "step s1a: s1 take a\ns1 has a\n"
            "step s2a: s2 take a\n... step s2a waiting\n"
            "step s3b: s3 take b\n... step s3b waiting\n"
            "... step s2a interrupted\n"
            "... step s3b completed\ns3 has b\n");
}

// A transcript that cannot be written in full (over the file size limit) leaves the old file.
TEST_F(ConctestWaitTest, ATranscriptCutShortLeavesTheOldFileWhole) {
  write_case(LOCK_CASE);
  std::ofstream(out_path_) << "old\n";
  ASSERT_TRUE(server_.start_unix(testserver::unique_socket_path("cf"), lock_script()).ok())
      << server_.error();
  test_support::ChildOptions options;
  options.file_size_limit = 60;  // the transcript holds about 200 bytes
  ChildProcess& child =
      start({"-t", "-w", "300", "-s", server_.unix_path(), case_path_, out_path_}, options);
  EXPECT_EQ(child.wait(), 1);
  EXPECT_EQ(child.standard_error(),
            "conctest: cannot write " + out_path_ + ": " + common::error_text(EFBIG) + "\n");
  EXPECT_EQ(output(), "old\n");
  EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"test.case", "test.out"}));
}

}  // namespace

}  // namespace conctest

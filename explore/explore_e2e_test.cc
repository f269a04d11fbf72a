// conctest-explore end to end: its command line, a server that cannot be reached, nothing found
// against refserver (SQLite), and against the server without isolation a read of an aborted value
// found and shrunk, the case file judged again as it is by conctest --judge and passed by
// conctest-suite --judge.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "explore/case_text.h"
#include "explore/explore_case.h"
#include "explore/testing/explore_process.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace explore {

namespace {

using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

struct BadCommandLine {
  std::vector<std::string> args;
  std::string message;
};

TEST(ExploreProgram, HelpVersionAndBadCommandLines) {
  ExploreOutcome help = run_explore(EXPLORE_PATH, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: conctest-explore [-s PATH | -h HOST -p PORT | --server"),
            std::string::npos);
  for (const char* option :
       {"--socket", "--host", "--port", "--server", "--wait", "--jobs", "--begin", "--error-prefix",
        "--sessions", "--steps", "--rows", "--seed", "--runs", "--time", "--out", "Exit status"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  ExploreOutcome version = run_explore(EXPLORE_PATH, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("conctest-explore ") + PROJECT_VERSION + "\n");

  const BadCommandLine cases[] = {
      {{"-s", "/a", "--server", "x {socket}"}, "-s, -h/-p and --server exclude one another"},
      {{"--server", "refserver"}, "the --server command must hold {socket}"},
      {{"-s", "/a", "-j", "2"}, "-j above 1 needs --server"},
      {{"--sessions", "7"}, "bad --sessions '7' (1 to 6)"},
      {{"--steps", "0"}, "bad --steps '0' (1 to 20)"},
      {{"-w", "x"}, "bad --wait 'x'"},
      {{"--runs"}, "option '--runs' needs a value"},
      {{"--session-id", "select 1"}, "--session-id is used with --blocked only"},
      {{"--colour"}, "unknown option '--colour'"},
      {{"case.spec"}, "unexpected argument 'case.spec'"},
  };
  for (const BadCommandLine& bad : cases) {
    ExploreOutcome outcome = run_explore(EXPLORE_PATH, bad.args);
    EXPECT_EQ(outcome.status, 2) << bad.message;
    EXPECT_EQ(outcome.err.rfind("conctest-explore: " + bad.message, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(ExploreProgram, AServerThatCannotBeReachedEndsTheRunWithStatus1) {
  TempDir dir;
  ExploreOutcome outcome = run_explore(EXPLORE_PATH, {"-s", dir.file("nobody.sock"), "--runs", "5",
                                                      "--seed", "1", "--out", dir.file("found")});
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  EXPECT_NE(outcome.err.find("conctest-explore: run 1: "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("nobody.sock"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.out.find("\n3 runs in "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("stopped after 3 runs in a row that could not be made; the first "
                             "failed: run 1: "),
            std::string::npos)
      << outcome.out;
  EXPECT_TRUE(files_in(dir.file("found")).empty());
}

TEST(ExploreProgram, RefserverOnSqliteGivesNoFalseAlarm) {
  TempDir dir;
  const std::string socket = dir.file("refserver.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_NE(server.read_stdout_line(), "");
  ExploreOutcome outcome =
      run_explore(EXPLORE_PATH, {"-s", socket, "--runs", "30", "--sessions", "3", "--seed", "2026",
                                 "--out", dir.file("found")});
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  // Four of the runs commit nothing (every transaction aborted or rolled back): undecided, exit 3.
  EXPECT_EQ(outcome.status, 3) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.rfind("conctest-explore: seed 2026, 3 sessions of up to 4 steps", 0), 0u)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\n30 runs in "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("): 26 serializable, 0 NOT serializable, 4 undecided"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("repeat with --seed 2026"), std::string::npos);
  EXPECT_TRUE(files_in(dir.file("found")).empty());
}

TEST(ExploreProgram, ABeginThatTheServerRefusesStopsTheLoop) {
  // SQLite refuses `begin isolation level serializable`: every run tests nothing.
  TempDir dir;
  const std::string socket = dir.file("refserver.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_NE(server.read_stdout_line(), "");
  ExploreOutcome outcome =
      run_explore(EXPLORE_PATH, {"-s", socket, "--runs", "30", "--seed", "7", "--begin",
                                 "begin isolation level serializable", "--out", dir.file("found")});
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("\n3 runs in "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("the run tested nothing: the begin of s"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(" was refused: ERROR: "), std::string::npos) << outcome.err;
  EXPECT_TRUE(files_in(dir.file("found")).empty());
}

TEST(ExploreProgram, AFinalReadThatTheServerRefusesStopsTheLoop) {
  TempDir dir;
  const std::string socket = dir.file("refserver.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_NE(server.read_stdout_line(), "");
  ExploreOutcome outcome =
      run_explore(EXPLORE_PATH, {"-s", socket, "--runs", "30", "--seed", "7", "--final",
                                 "select v from nowhere", "--out", dir.file("found")});
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  EXPECT_NE(outcome.err.find("the run tested nothing: the final read was refused: ERROR: no such "
                             "table: nowhere"),
            std::string::npos)
      << outcome.err;
}

TEST(ExploreProgram, WithoutIsolationAnAbortedReadIsFoundShrunkAndJudgedAgainAsItIs) {
  TempDir dir;
  const std::string found_dir = dir.file("found");
  const std::string server = std::string(NO_ISOLATION_PATH) + " -s {socket}";
  // Seed 2 finds a read of an aborted value in its run 3.
  ExploreOutcome outcome = run_explore(
      EXPLORE_PATH, {"--server", server, "--seed", "2", "--runs", "3", "--out", found_dir});
  ASSERT_EQ(outcome.status, 4) << outcome.out << outcome.err;
  size_t at = outcome.out.find("(a read of an aborted value): ");
  ASSERT_NE(at, std::string::npos) << outcome.out;
  std::string path = outcome.out.substr(at + 30, outcome.out.find('\n', at) - at - 30);
  ASSERT_EQ(path.rfind(found_dir + "/explore-2-", 0), 0u) << path;
  std::string text = read_file(path);
  EXPECT_EQ(
      text.rfind("# judge: not serializable\n# found by conctest-explore --seed 2, run 3\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("# anomaly: a read of an aborted value\n"), std::string::npos);
  EXPECT_NE(text.find("_rollback"), std::string::npos) << text;
  // Shrunk: a writer that rolls back, one step, and a session of none: the table's final read
  // shows the write that the rollback left.
  EXPECT_EQ(steps_per_session(text), (std::vector<int>{1, 0})) << text;
  std::string transcript_path = path.substr(0, path.size() - 5) + ".transcript";
  EXPECT_NE(read_file(transcript_path).find("judge: NOT serializable"), std::string::npos);

  // The case file as it is: conctest --judge runs it and judges it NOT serializable again.
  ChildProcess conctest;
  ASSERT_TRUE(conctest.start({CONCTEST_PATH, "-w", "200", "-t", "--judge", "--server", server, path,
                              dir.file("again.transcript")}));
  EXPECT_EQ(conctest.wait(), 4) << conctest.standard_error();
  EXPECT_NE(read_file(dir.file("again.transcript")).find("judge: NOT serializable"),
            std::string::npos);
  // Added to a suite: its transcript recorded once, conctest-suite --judge passes it (its first
  // line makes NOT serializable the pass). Nothing waits on this server, so a wait far above any
  // prompt reply on a busy machine keeps waiting marks out of both transcripts.
  for (const char* mode : {"--record", "--judge"}) {
    std::vector<std::string> argv = {SUITE_PATH, "--server", server, "-w", "5000", "--judge"};
    if (std::string(mode) == "--record") argv.push_back(mode);
    argv.push_back(path);
    ChildProcess suite;
    ASSERT_TRUE(suite.start(argv));
    EXPECT_EQ(suite.wait(), 0) << suite.standard_output() << suite.standard_error();
    EXPECT_NE(suite.standard_output().find("1 case: "), std::string::npos);
    if (std::string(mode) == "--judge") {
      EXPECT_NE(suite.standard_output().find("1 case: 1 ok, 0 failed"), std::string::npos)
          << suite.standard_output();
    }
  }
}

// Two sessions write rows 1 and 2 in opposite orders on a server without isolation: every reply is
// OK in any order, and only the final read that a generated case carries shows that the table
// ends as no serial order leaves it.
TEST(ExploreProgram, AGeneratedCaseReadsItsTableAtTheEndSoCrossingBlindWritesAreNotSerializable) {
  ExploreCase crossing;
  crossing.begin_statement = "begin";
  crossing.rows = {{1, 10}, {2, 20}};
  crossing.sessions = {{{{StepKind::WRITE, 1, 31}, {StepKind::WRITE, 2, 32}}, false},
                       {{{StepKind::WRITE, 2, 42}, {StepKind::WRITE, 1, 41}}, false}};
  // begin, begin, s1 writes 1, s2 writes 2, s1 writes 2, s2 writes 1, both commit: 1=41, 2=32.
  crossing.order = {0, 1, 0, 1, 0, 1, 0, 1};
  TempDir dir;
  const std::string path = dir.file("crossing.spec");
  ASSERT_TRUE(test_support::write_file(path, case_file_text(to_case_file(crossing), "")));
  EXPECT_NE(read_file(path).find("# judge: final select id, value from conctest_explore_t order "
                                 "by id\n"),
            std::string::npos)
      << read_file(path);
  ChildProcess conctest;
  ASSERT_TRUE(conctest.start({CONCTEST_PATH, "-w", "200", "-t", "--judge", "--server",
                              std::string(NO_ISOLATION_PATH) + " -s {socket}", path,
                              dir.file("crossing.transcript")}));
  EXPECT_EQ(conctest.wait(), 4) << conctest.standard_error();
  std::string transcript = read_file(dir.file("crossing.transcript"));
  EXPECT_NE(transcript.find("judge: NOT serializable"), std::string::npos) << transcript;
}

}  // namespace

}  // namespace explore

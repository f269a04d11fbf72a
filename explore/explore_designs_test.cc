// conctest-explore on designserver, a server of each isolation design with its blocked probe:
// nothing found on strict two-phase locking and every run valid (a step whose session waits is
// put off, none given up), anomalies found where the design allows them and the case written in
// the order its run took; a second exploration never writes over the first one's finds; a table
// of explore's name that exists stops it.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "explore/testing/explore_process.h"
#include "refserver/testing/raw_client.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace explore {

namespace {

using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

const std::vector<std::string> PROBE = {"--blocked", "show blocked {id}", "--session-id",
                                        "show session"};

std::string design_server(const std::string& design) {
  return std::string(DESIGN_SERVER_PATH) + " --design " + design + " -s {socket}";
}

// explore with a fresh server of design per run, the probe, three sessions and the arguments.
ExploreOutcome explore_design(const std::string& design, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--server", design_server(design), "-w", "100", "-j",
                                   "2",        "--sessions",          "3"};
  args.insert(args.end(), PROBE.begin(), PROBE.end());
  args.insert(args.end(), extra.begin(), extra.end());
  return run_explore(EXPLORE_PATH, args);
}

TEST(ExploreDesigns, StrictTwoPhaseLockingGivesNothingAndNoRunIsGivenUp) {
  TempDir dir;
  ExploreOutcome outcome = explore_design(
      "two-phase-locking", {"--seed", "7", "--runs", "150", "--out", dir.file("found")});
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("): 150 serializable, 0 NOT serializable, 0 undecided, 0 with steps "
                             "given up\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_TRUE(files_in(dir.file("found")).empty());
}

// The designs that allow an anomaly: a find within a few runs, and the found case still not
// serializable when conctest runs it as written (with the probe), none of it given up.
TEST(ExploreDesigns, WhatADesignAllowsIsFoundAndRunsAgainAsWritten) {
  for (const char* design :
       {"no-isolation", "read-committed-locks", "snapshot-lww", "snapshot-fcw"}) {
    TempDir dir;
    ExploreOutcome outcome =
        explore_design(design, {"--seed", "7", "--runs", "40", "--out", dir.file("found")});
    EXPECT_EQ(outcome.status, 4) << design << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find(", 0 with steps given up\n"), std::string::npos) << outcome.out;
    size_t at = outcome.out.find("\nfound: run ");
    ASSERT_NE(at, std::string::npos) << design << outcome.out;
    const std::string line = outcome.out.substr(at + 1, outcome.out.find('\n', at + 1) - at - 1);
    const std::string path = line.substr(line.rfind(": ") + 2);
    ChildProcess conctest;
    std::vector<std::string> argv = {CONCTEST_PATH,        "-w", "100", "-t", "--judge", "--server",
                                     design_server(design)};
    argv.insert(argv.end(), PROBE.begin(), PROBE.end());
    argv.insert(argv.end(), {path, dir.file("again.transcript")});
    ASSERT_TRUE(conctest.start(argv));
    EXPECT_EQ(conctest.wait(), 4) << design << conctest.standard_error() << read_file(path);
    EXPECT_EQ(conctest.standard_error().find("not runnable"), std::string::npos)
        << conctest.standard_error();
  }
}

// The same exploration twice into one directory: the second one's cases go beside the first
// one's under the next free suffix, and its summary names them.
TEST(ExploreDesigns, ASecondExplorationNeverWritesOverTheFirst) {
  TempDir dir;
  const std::vector<std::string> args = {"--seed", "7", "--runs", "40", "--out", dir.path()};
  ExploreOutcome first = explore_design("no-isolation", args);
  ASSERT_EQ(first.status, 4) << first.out << first.err;
  const std::vector<std::string> written = files_in(dir.path());
  ASSERT_FALSE(written.empty());
  ASSERT_TRUE(test_support::write_file(dir.file(written.front()), "# kept\n"));
  ExploreOutcome second = explore_design("no-isolation", args);
  ASSERT_EQ(second.status, 4) << second.out << second.err;
  EXPECT_EQ(files_in(dir.path()).size(), 2 * written.size());
  EXPECT_EQ(read_file(dir.file(written.front())), "# kept\n");
  const std::string again = written.front().substr(0, written.front().rfind('.')) + "-2";
  EXPECT_NE(second.out.find("  " + dir.file(again) + "."), std::string::npos) << second.out;
}

TEST(ExploreDesigns, AnExistingTableOfExploresNameStopsIt) {
  TempDir dir;
  const std::string socket = dir.file("designs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({DESIGN_SERVER_PATH, "--design", "two-phase-locking", "-s", socket}));
  ASSERT_NE(server.read_stdout_line(), "");
  test_support::RawClient client;
  ASSERT_TRUE(client.connect_unix(socket));
  ASSERT_EQ(client.exchange("create table conctest_explore_t (id int, value int)"), "OK\n");
  ASSERT_EQ(client.exchange("insert into conctest_explore_t values (5, 50)"), "OK\n");
  ExploreOutcome refused =
      run_explore(EXPLORE_PATH, {"-s", socket, "--runs", "3", "--out", dir.file("found")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "conctest-explore: the table conctest_explore_t exists already (the server answered "
            "'ERROR: table conctest_explore_t already exists'); conctest-explore drops and makes "
            "it in every run: give --reuse-tables to let it\n");
  EXPECT_EQ(client.exchange("select id, value from conctest_explore_t"), "id|value\n5|50\n");
  // With --reuse-tables the runs are made: each is judged (a run in which every session rolled
  // back or lost a deadlock is undecided, exit 3), none is refused for the table.
  ExploreOutcome reused = run_explore(EXPLORE_PATH, {"-s", socket, "--runs", "3", "--seed", "1",
                                                     "--reuse-tables", "--out", dir.file("found")});
  EXPECT_TRUE(reused.status == 0 || reused.status == 3) << reused.out << reused.err;
  EXPECT_NE(reused.out.find("\n3 runs in "), std::string::npos) << reused.out << reused.err;
  EXPECT_NE(reused.out.find(", 0 NOT serializable, "), std::string::npos)
      << "a two-phase-locking server is never NOT serializable\n"
      << reused.out;
  EXPECT_EQ(reused.err.find("exists already"), std::string::npos) << reused.err;
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

}  // namespace

}  // namespace explore

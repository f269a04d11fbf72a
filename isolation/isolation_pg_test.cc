// conctest-isolation against refserver --postgres on a private cluster, at read committed,
// repeatable read and serializable: PostgreSQL's published table of prevented and allowed
// anomalies, reproduced. Skipped where the PostgreSQL server programs are missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "refserver/testing/pg_test_cluster.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace isolation {

namespace {

using test_support::ChildProcess;
using test_support::PgTestCluster;
using test_support::TempDir;

// Each line of the program's output cut to its first two words ("P4 ALLOWED", "G0 prevented"),
// the verdict line whole: how an anomaly was prevented depends on timing (a step that waits).
std::string results_of(const std::string& output) {
  std::istringstream lines(output);
  std::string line, results;
  while (std::getline(lines, line)) {
    if (line.rfind("verdict: ", 0) != 0) {
      size_t second_space = line.find(' ', line.find(' ') + 1);
      line = line.substr(0, second_space);
    }
    results += line + "\n";
  }
  return results;
}

class IsolationPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (cluster_.binaries_missing()) GTEST_SKIP() << cluster_.problem();
    ASSERT_TRUE(cluster_.started()) << cluster_.problem();
    ASSERT_TRUE(server_.start({REFSERVER_PATH, "-s", socket_, "--postgres", cluster_.conninfo()}));
    ASSERT_EQ(server_.read_stdout_line(), "refserver: listening on " + socket_ + " (PostgreSQL)");
  }
  void TearDown() override {
    if (server_.pid() == -1) return;
    server_.send_signal(SIGTERM);
    EXPECT_EQ(server_.wait(), 0);
  }

  // Runs conctest-isolation on the server with the extra arguments; returns its exit status.
  int run_isolation(const std::vector<std::string>& extra, std::string& output,
                    std::string& error) {
    std::vector<std::string> argv = {ISOLATION_PATH, "-s", socket_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildProcess program;
    EXPECT_TRUE(program.start(argv));
    int status = program.wait();
    output = program.standard_output();
    error = program.standard_error();
    return status;
  }

  PgTestCluster cluster_;
  TempDir dir_;
  std::string socket_ = dir_.file("refserver.sock");
  ChildProcess server_;
};

struct Level {
  const char* name;
  const char* begin;
  const char* results;
  bool blocked_probe = false;  // --blocked postgres: waits as PostgreSQL says, not by time
};

const Level LEVELS[] = {
    {"read committed", "begin",
     "G0 prevented\nG1a prevented\nG1b prevented\nG1c prevented\nOTV prevented\n"
     "PMP ALLOWED\nPMP-write ALLOWED\nP4 ALLOWED\nG-single ALLOWED\n"
     "G-single-predicate ALLOWED\nG-single-write ALLOWED\nG2-item ALLOWED\nG2 ALLOWED\n"
     "read-only ALLOWED\nverdict: read committed\n"},
    {"repeatable read", "begin isolation level repeatable read",
     "G0 prevented\nG1a prevented\nG1b prevented\nG1c prevented\nOTV prevented\n"
     "PMP prevented\nPMP-write prevented\nP4 prevented\nG-single prevented\n"
     "G-single-predicate prevented\nG-single-write prevented\nG2-item ALLOWED\nG2 ALLOWED\n"
     "read-only ALLOWED\nverdict: snapshot isolation\n"},
    {"serializable", "begin isolation level serializable",
     "G0 prevented\nG1a prevented\nG1b prevented\nG1c prevented\nOTV prevented\n"
     "PMP prevented\nPMP-write prevented\nP4 prevented\nG-single prevented\n"
     "G-single-predicate prevented\nG-single-write prevented\nG2-item prevented\n"
     "G2 prevented\nread-only prevented\nverdict: serializable\n"},
    {"read committed with the blocked probe", "begin",
     "G0 prevented\nG1a prevented\nG1b prevented\nG1c prevented\nOTV prevented\n"
     "PMP ALLOWED\nPMP-write ALLOWED\nP4 ALLOWED\nG-single ALLOWED\n"
     "G-single-predicate ALLOWED\nG-single-write ALLOWED\nG2-item ALLOWED\nG2 ALLOWED\n"
     "read-only ALLOWED\nverdict: read committed\n",
     true},
};

void PrintTo(const Level& level, std::ostream* out) { *out << level.name; }

class IsolationPgLevelTest : public IsolationPgTest, public ::testing::WithParamInterface<Level> {};

TEST_P(IsolationPgLevelTest, ReproducesPostgresqlsTable) {
  std::string output, error;
  std::vector<std::string> args = {"--begin", GetParam().begin};
  if (GetParam().blocked_probe) args.insert(args.end(), {"--blocked", "postgres"});
  EXPECT_EQ(run_isolation(args, output, error), 0) << error << output;
  EXPECT_EQ(results_of(output), GetParam().results) << output;
  EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(Levels, IsolationPgLevelTest, ::testing::ValuesIn(LEVELS),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

// A case whose session waits on its own lock wait is given up: that test is undecided, the
// others are still judged, and the exit status is 3.
TEST_F(IsolationPgTest, AGivenUpStepMakesItsTestUndecidedAndTheStatusThree) {
  TempDir catalogue;
  for (const auto& entry : std::filesystem::directory_iterator(CATALOGUE_DIR)) {
    std::filesystem::copy_file(entry.path(), catalogue.file(entry.path().filename().string()));
  }
  const std::string p4 = catalogue.file("P4.spec");
  std::string text = test_support::read_file(p4);
  const std::string permutation =
      "permutation t1_read t2_read t1_write t2_write t1_commit t2_commit check";
  size_t at = text.find(permutation);
  ASSERT_NE(at, std::string::npos);
  // t2 commits while its write still waits for t1's row lock, which t1 never gets to release.
  text.replace(at, permutation.size(),
               "permutation t1_read t2_read t1_write t2_write t2_commit t1_commit check");
  test_support::write_file(p4, text);

  std::string output, error;
  EXPECT_EQ(run_isolation({"-w", "150", "--catalogue", catalogue.path()}, output, error), 3)
      << error << output;
  EXPECT_NE(output.find("\nP4 undecided (a step was given up, not run or ended by the server)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\nG1a prevented"), std::string::npos) << output;
  EXPECT_NE(output.find("\nverdict: read committed (undecided: P4)\n"), std::string::npos)
      << output;
}

}  // namespace

}  // namespace isolation

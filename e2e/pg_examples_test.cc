// Regression suite for PostgreSQL: every examples/postgres/*.case run by the real conctest, with
// waiting steps (by time, and by asking the server with --blocked postgres) and a transcript,
// against refserver --postgres on a private cluster, the transcript compared byte for byte with
// the checked-in examples/postgres/<name>.expected; every examples/postgres/judge/*.case the
// same way with --judge, its verdicts in the transcript and its exit status 4 when its first line
// is "# judge: not serializable", else 0; and the plain cases as a suite, several at once, each on
// a refserver with a fresh database.
//
// To accept new transcripts after a deliberate change, run this test with
// REFSERVER_UPDATE_EXPECTED=1: it then writes each transcript to its .expected file and compares
// nothing; inspect them before committing.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/example_check.h"
#include "refserver/testing/pg_test_cluster.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::PgTestCluster;
using test_support::read_file;
using test_support::TempDir;

// How long conctest waits for a reply before it takes the step as waiting. Well below
// PostgreSQL's deadlock_timeout (one second), so that in a deadlock the session that waited first
// is the one whose check finds the cycle; well above the time any reply that does not wait takes.
constexpr const char* WAIT_MS = "250";

class PgExampleRegressionTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { cluster_ = new PgTestCluster(); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }
  static PgTestCluster* cluster_;
};

PgTestCluster* PgExampleRegressionTest::cluster_ = nullptr;

TEST_P(PgExampleRegressionTest, TranscriptMatchesExpected) {
  if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
  ASSERT_TRUE(cluster_->started()) << cluster_->problem();
  const std::string case_path = std::string(PG_EXAMPLES_DIR) + "/" + GetParam() + ".case";
  const std::string expected_path = std::string(PG_EXAMPLES_DIR) + "/" + GetParam() + ".expected";
  TempDir dir;
  const std::string socket = dir.file("refserver.sock");
  const std::string transcript_path = dir.file("transcript");

  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "--postgres", cluster_->conninfo()}));
  ASSERT_EQ(server.read_stdout_line(), "refserver: listening on " + socket + " (PostgreSQL)");

  // A judged case (judge/NAME) says on its first line when its anomaly is expected.
  const bool judged = GetParam().starts_with("judge/");
  const int expected_status =
      judged && read_file(case_path).starts_with("# judge: not serializable\n") ? 4 : 0;
  // By the time rule, and with the server telling which step waits: the same transcript.
  for (std::vector<std::string> probe :
       {std::vector<std::string>{}, std::vector<std::string>{"--blocked", "postgres"}}) {
    SCOPED_TRACE(probe.empty() ? "time rule" : "--blocked postgres");
    std::vector<std::string> argv = {CONCTEST_PATH, "-w", WAIT_MS, "-t", "-s", socket};
    argv.insert(argv.end(), probe.begin(), probe.end());
    if (judged) argv.push_back("--judge");
    argv.insert(argv.end(), {case_path, transcript_path});
    ChildProcess conctest;
    ASSERT_TRUE(conctest.start(argv));
    ASSERT_EQ(conctest.wait(), expected_status) << conctest.standard_error();
    if (!judged) {
      EXPECT_EQ(conctest.standard_error(), "");
    } else {
      EXPECT_NE(conctest.standard_error().find(
                    expected_status == 4 ? "conctest: permutation 1: judge: NOT serializable"
                                         : "conctest: permutation 1: judge: serializable"),
                std::string::npos)
          << conctest.standard_error();
    }
    e2e::check_against_expected(transcript_path, expected_path, "transcript");
  }

  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_error(), "");
}

// The plain cases by name, then the judged ones as judge/NAME.
std::vector<std::string> pg_example_cases() {
  std::vector<std::string> cases = e2e::example_names(PG_EXAMPLE_CASES);
  for (const std::string& name : e2e::example_names(PG_JUDGED_CASES)) {
    cases.push_back("judge/" + name);
  }
  return cases;
}

// conctest-suite with -j runs the cases at the same time on one PostgreSQL server, each example
// three times over (copies that use the same tables); each case's refserver makes a database of
// its own (--fresh-database), so the copies do not collide.
TEST_F(PgExampleRegressionTest, SuiteRunsThemAtOnceOnFreshDatabases) {
  if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
  ASSERT_TRUE(cluster_->started()) << cluster_->problem();
  TempDir dir;
  size_t cases = 0;
  for (const std::string& name : e2e::example_names(PG_EXAMPLE_CASES)) {
    const std::string from = std::string(PG_EXAMPLES_DIR) + "/" + name;
    for (const char* copy : {"_1", "_2", "_3"}) {
      const std::string to = dir.file(name + copy);
      test_support::write_file(to + ".case", test_support::read_file(from + ".case"));
      test_support::write_file(to + ".expected", test_support::read_file(from + ".expected"));
      ++cases;
    }
  }
  const std::string server = std::string(REFSERVER_PATH) + " -s {socket} --postgres '" +
                             cluster_->conninfo() + "' --fresh-database";
  ChildProcess suite;
  ASSERT_TRUE(suite.start(
      {SUITE_PATH, "--server", server, "-w", WAIT_MS, "-j", std::to_string(cases), dir.path()}));
  EXPECT_EQ(suite.wait(), 0) << suite.standard_output() << suite.standard_error();
  std::string report = suite.standard_output();
  EXPECT_NE(
      report.find(std::to_string(cases) + " cases: " + std::to_string(cases) + " ok, 0 failed"),
      std::string::npos)
      << report;
  EXPECT_EQ(suite.standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(RefserverPgExamples, PgExampleRegressionTest,
                         ::testing::ValuesIn(pg_example_cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           if (name.starts_with("judge/")) name[5] = '_';
                           return name;
                         });

}  // namespace

// conctest-stress against refserver --postgres on a private cluster (deadlock_timeout 20 ms, so
// that deadlocks end quickly): serializable shows no anomaly but the rare G2-item that
// PostgreSQL's own commit window lets commit (stress/testing/pg_commit_window.h), repeatable read
// (snapshot isolation) write skews and nothing in G0 or G1, read committed G-single or G2-item
// cycles.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "refserver/testing/pg_test_cluster.h"
#include "stress/checker.h"
#include "stress/history_file.h"
#include "stress/testing/pg_commit_window.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace stress {

namespace {

using test_support::PgTestCluster;

using Outcome = test_support::ProgramRun;

Outcome run_level(const PgTestCluster& cluster, const std::string& level,
                  const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {
      STRESS_PATH,
      "--server",
      std::string(REFSERVER_PATH) + " -s {socket} --postgres '" + cluster.conninfo() + "'",
      "--txns",
      "2000",
      "--seed",
      "1",
      "--begin",
      "begin isolation level " + level};
  argv.insert(argv.end(), more.begin(), more.end());
  return test_support::run_program(argv, 120'000);
}

bool shows(const Outcome& outcome, const std::string& anomaly_class) {
  return outcome.out.find("\n" + anomaly_class + ": T") != std::string::npos;
}

TEST(StressPostgres, EachLevelShowsWhatItAllows) {
  PgTestCluster cluster("-c deadlock_timeout=20ms");
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();

  // Serializable: the history, checked again here, holds no anomaly but the cycles that
  // PostgreSQL commits itself when one commit lands in another's window (about one run in a
  // thousand, more on a loaded machine; docs/conctest-stress.md); any other anomaly, or such a
  // cycle with commits apart, is ours.
  test_support::TempDir dir;
  const std::string history_path = dir.file("serializable.jsonl");
  Outcome serializable = run_level(cluster, "serializable", {"--history", history_path});
  ASSERT_TRUE(serializable.status == 0 || serializable.status == 4)
      << serializable.out << serializable.err;
  History history;
  const common::Status loaded = read_history(history_path, history);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  const CheckResult checked = check_history(history, CheckOptions());
  ASSERT_TRUE(checked.status.ok()) << checked.status.message();
  EXPECT_GT(checked.committed, 0u);
  EXPECT_EQ(serializable.status == 4, !checked.anomalies.empty()) << serializable.out;
  for (const Anomaly& anomaly : checked.anomalies) {
    if (fits_pg_commit_window(history, anomaly)) {
      std::cout << "PostgreSQL's commit window: " << describe_anomaly(history, anomaly) << "\n";
    } else {
      ADD_FAILURE() << describe_anomaly(history, anomaly) << "\n" << serializable.out;
    }
  }
  if (checked.anomalies.empty()) {
    EXPECT_NE(serializable.out.find("), 0 anomalies\n"), std::string::npos) << serializable.out;
  }

  const std::string repeatable_path = dir.file("repeatable.jsonl");
  Outcome repeatable = run_level(cluster, "repeatable read", {"--history", repeatable_path});
  EXPECT_EQ(repeatable.status, 4) << repeatable.out << repeatable.err;
  EXPECT_TRUE(shows(repeatable, "G2-item")) << repeatable.out;
  // Snapshot isolation's write skews are not excused as PostgreSQL's commit window: the check
  // above would fail a serializable level that let them commit.
  History repeatable_history;
  ASSERT_TRUE(read_history(repeatable_path, repeatable_history).ok());
  const CheckResult skews = check_history(repeatable_history, CheckOptions());
  size_t excused = 0;
  for (const Anomaly& anomaly : skews.anomalies) {
    excused += fits_pg_commit_window(repeatable_history, anomaly) ? 1 : 0;
  }
  EXPECT_LT(excused, skews.anomalies.size()) << repeatable.out;
  for (const char* none : {"G0", "G1a", "G1b", "G1c", "inconsistent read", "G-single"}) {
    EXPECT_FALSE(shows(repeatable, none)) << none << "\n" << repeatable.out;
  }

  Outcome committed = run_level(cluster, "read committed");
  EXPECT_EQ(committed.status, 4) << committed.out << committed.err;
  EXPECT_TRUE(shows(committed, "G-single") || shows(committed, "G2-item")) << committed.out;
}

}  // namespace

}  // namespace stress

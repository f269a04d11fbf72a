// conctest-stress against refserver --postgres on a private cluster (deadlock_timeout 20 ms, so
// that deadlocks end quickly): serializable shows no anomaly, repeatable read (snapshot isolation)
// write skews and nothing in G0 or G1, read committed G-single or G2-item cycles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refserver/testing/pg_test_cluster.h"
#include "testsupport/child_process.h"

namespace stress {

namespace {

using test_support::PgTestCluster;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run_level(const PgTestCluster& cluster, const std::string& level) {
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
  test_support::ChildProcess child;
  Outcome outcome;
  if (!child.start(argv)) return outcome;
  outcome.status = child.wait(120'000);
  outcome.out = child.standard_output();
  outcome.err = child.standard_error();
  return outcome;
}

bool shows(const Outcome& outcome, const std::string& anomaly_class) {
  return outcome.out.find("\n" + anomaly_class + ": T") != std::string::npos;
}

TEST(StressPostgres, EachLevelShowsWhatItAllows) {
  PgTestCluster cluster("-c deadlock_timeout=20ms");
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();

  Outcome serializable = run_level(cluster, "serializable");
  EXPECT_EQ(serializable.status, 0) << serializable.out << serializable.err;
  EXPECT_NE(serializable.out.find("), 0 anomalies\n"), std::string::npos) << serializable.out;

  Outcome repeatable = run_level(cluster, "repeatable read");
  EXPECT_EQ(repeatable.status, 4) << repeatable.out << repeatable.err;
  EXPECT_TRUE(shows(repeatable, "G2-item")) << repeatable.out;
  for (const char* none : {"G0", "G1a", "G1b", "G1c", "inconsistent read", "G-single"}) {
    EXPECT_FALSE(shows(repeatable, none)) << none << "\n" << repeatable.out;
  }

  Outcome committed = run_level(cluster, "read committed");
  EXPECT_EQ(committed.status, 4) << committed.out << committed.err;
  EXPECT_TRUE(shows(committed, "G-single") || shows(committed, "G2-item")) << committed.out;
}

}  // namespace

}  // namespace stress

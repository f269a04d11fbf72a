// conctest-explore end to end against refserver --postgres on a private cluster: at read committed
// a lost update or a write skew is found and shrunk to two sessions of at most three steps each.
// Four runs at once, each on fresh refservers with a database of its own ({job}).

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "explore/testing/explore_process.h"
#include "refserver/testing/pg_test_cluster.h"
#include "refserver/testing/raw_client.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace explore {

namespace {

using test_support::ChildProcess;
using test_support::PgTestCluster;
using test_support::RawClient;
using test_support::read_file;
using test_support::TempDir;

constexpr int JOBS = 4;

// Creates the databases explore1 to explore<JOBS> on the cluster, through a refserver of its own.
void create_job_databases(const PgTestCluster& cluster, const TempDir& dir) {
  const std::string socket = dir.file("setup.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "--postgres", cluster.conninfo()}));
  ASSERT_EQ(server.read_stdout_line(), "refserver: listening on " + socket + " (PostgreSQL)");
  RawClient client;
  ASSERT_TRUE(client.connect_unix(socket));
  for (int job = 1; job <= JOBS; ++job) {
    EXPECT_EQ(client.exchange("create database explore" + std::to_string(job)), "OK\n");
  }
  client.close_now();
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

TEST(ExplorePostgres, ReadCommittedShowsALostUpdateOrAWriteSkew) {
  PgTestCluster cluster;
  if (cluster.binaries_missing()) GTEST_SKIP() << cluster.problem();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  TempDir dir;
  create_job_databases(cluster, dir);
  const std::string found_dir = dir.file("found");
  const std::string server = std::string(REFSERVER_PATH) +
                             " -s {socket} --postgres 'host=" + cluster.socket_dir() +
                             " dbname=explore{job} user=postgres'";
  // Seed 1 finds a write skew in its run 7; the time limit bounds the test on a slow machine.
  ExploreOutcome outcome = run_explore(
      EXPLORE_PATH,
      {"--server", server, "--begin", "begin isolation level read committed", "--seed", "1",
       "--runs", "8", "--time", "30", "-j", std::to_string(JOBS), "--out", found_dir});
  ASSERT_EQ(outcome.status, 4) << outcome.out << outcome.err;
  bool shown = false;
  for (const std::string& name : files_in(found_dir)) {
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".spec") != 0) continue;
    std::string text = read_file(found_dir + "/" + name);
    if (text.find("# anomaly: a lost update\n") == std::string::npos &&
        text.find("# anomaly: a write skew\n") == std::string::npos) {
      continue;
    }
    std::vector<int> steps = steps_per_session(text);
    EXPECT_EQ(steps.size(), 2u) << text;
    for (int count : steps) EXPECT_LE(count, 3) << text;
    EXPECT_NE(text.find("begin isolation level read committed;"), std::string::npos);
    shown = true;
  }
  EXPECT_TRUE(shown) << outcome.out;
}

}  // namespace

}  // namespace explore

// The judge in process against refserver --postgres on a private cluster, each run and each
// replay on a fresh refserver (--server) in front of the same cluster: the structured judgement of
// a lost update under read committed (a step waited, NOT serializable, the first difference) and
// under serializable (a step waited, one transaction aborted, serializable).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conctest/case_reader.h"
#include "judge/judged_run.h"
#include "refserver/testing/pg_test_cluster.h"

namespace {

using test_support::PgTestCluster;

// Starts one PostgreSQL cluster for the suite and judges a named case against it. Every server
// started is a new refserver, but all connect with the same conninfo, so data a case leaves in the
// database is there for the next run or replay.
class PgJudgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cluster_ = new PgTestCluster(); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  // Judges examples/postgres/judge/NAME.case with a fresh refserver per run and per replay.
  int judge(const std::string& name, std::vector<judge::PermutationJudgement>& judgements,
            std::string& transcript) {
    // Declared before the server source that refers to it, the registry is destroyed after it,
    // once the run and its replays are over.
    conctest::CaseFile file;
    common::Status read =
        conctest::read_case_file(std::string(PG_EXAMPLES_DIR) + "/judge/" + name + ".case", file);
    EXPECT_TRUE(read.ok()) << read.message();
    launch::ServerRegistry registry;
    // The single quotes keep the conninfo, which may hold spaces, one argument when the command is
    // split; it must not contain a single quote itself.
    judge::ServerSource servers = judge::ServerSource::from_command(
        std::string(REFSERVER_PATH) + " -s {socket} --postgres '" + cluster_->conninfo() + "'",
        registry);
    judge::JudgedRunOptions options;
    options.servers = &servers;
    // Long enough for a reply that needs no lock, and below PostgreSQL's default deadlock_timeout
    // of one second.
    options.wait_ms = 250;
    options.diagnostics = nullptr;
    conctest::RunResult run = judge::run_and_judge_case(file, options, transcript, judgements);
    // Holds for a NOT serializable run as well: that verdict is told by the outcome, while the
    // status message is kept for errors.
    EXPECT_EQ(run.status.message(), "");
    return run.outcome;
  }

  static PgTestCluster* cluster_;
};

PgTestCluster* PgJudgeTest::cluster_ = nullptr;

TEST_F(PgJudgeTest, LostUpdateUnderReadCommitted) {
  // Missing binaries skip the test, but a cluster that has them and does not start fails it.
  if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
  ASSERT_TRUE(cluster_->started()) << cluster_->problem();
  std::vector<judge::PermutationJudgement> judgements;
  std::string transcript;
  ASSERT_EQ(judge("lost_update_read_committed", judgements, transcript),
            judge::RUN_NOT_SERIALIZABLE)
      << transcript;
  ASSERT_EQ(judgements.size(), 1u);
  const judge::PermutationJudgement& judgement = judgements[0];
  EXPECT_EQ(judgement.verdict, judge::Verdict::NOT_SERIALIZABLE);
  EXPECT_TRUE(judgement.any_step_waited);
  EXPECT_EQ(judgement.counts.committed, 3u);
  EXPECT_EQ(judgement.counts.aborted, 0u);
  // For a NOT serializable verdict, order holds the order that went furthest before a reply
  // differed, not one that explains the run.
  std::vector<std::string> order;
  for (const judge::NamedTransaction& t : judgement.order) order.push_back(t.name);
  EXPECT_EQ(order, (std::vector<std::string>{"t2", "check", "t1"}));
  ASSERT_TRUE(judgement.difference.has_value());
  EXPECT_EQ(judgement.difference->transaction, "t1");
  EXPECT_EQ(judgement.difference->step, "t1_read");
  EXPECT_EQ(judgement.difference->statement, "select balance from account where id = 1;");
  // In the run t1 read 100, before t2's change was committed; replayed after t2 it reads 120. The
  // update itself is never reached in this order, as the read before it already differs.
  EXPECT_EQ(judgement.difference->seen, "balance\n100\n");
  EXPECT_EQ(judgement.difference->in_order, "balance\n120\n");
}

TEST_F(PgJudgeTest, LostUpdateUnderSerializable) {
  if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
  ASSERT_TRUE(cluster_->started()) << cluster_->problem();
  std::vector<judge::PermutationJudgement> judgements;
  std::string transcript;
  ASSERT_EQ(judge("lost_update_serializable", judgements, transcript), conctest::RUN_COMPLETE)
      << transcript;
  ASSERT_EQ(judgements.size(), 1u);
  EXPECT_EQ(judgements[0].verdict, judge::Verdict::SERIALIZABLE);
  // The wait and the abort belong together: under serializable isolation, PostgreSQL fails an
  // update that waited for a row once the other writer commits its change.
  EXPECT_TRUE(judgements[0].any_step_waited);
  EXPECT_EQ(judgements[0].counts.aborted, 1u);
  // The aborted transaction is left out of the order and only counted, so t1 and check alone have
  // to explain the replies.
  EXPECT_EQ(judgements[0].lines,
            (std::vector<std::string>{
                "judge: serializable, as t1 then check (not replayed: 1 aborted)"}));
}

}  // namespace

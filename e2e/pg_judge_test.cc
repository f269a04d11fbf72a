// The judge in process against refserver --postgres on a private cluster, each run and each
// replay on a fresh refserver (--server) in front of the same cluster: the structured judgement of
// a lost update under read committed (a step waited, NOT serializable, the first difference) and
// under serializable (a step waited, one transaction aborted, serializable); a replayed statement
// that waits for a lock without end (undecided after one give-up).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conctest/case_parser.h"
#include "conctest/case_reader.h"
#include "judge/judged_run.h"
#include "refserver/testing/pg_test_cluster.h"

namespace {

using test_support::PgTestCluster;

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
    conctest::CaseFile file;
    common::Status read =
        conctest::read_case_file(std::string(PG_EXAMPLES_DIR) + "/judge/" + name + ".case", file);
    EXPECT_TRUE(read.ok()) << read.message();
    return judge_file(file, judgements, transcript);
  }

  // Judges file the same way.
  int judge_file(const conctest::CaseFile& file,
                 std::vector<judge::PermutationJudgement>& judgements, std::string& transcript) {
    launch::ServerRegistry registry;
    judge::ServerSource servers = judge::ServerSource::from_command(
        std::string(REFSERVER_PATH) + " -s {socket} --postgres '" + cluster_->conninfo() + "'",
        registry);
    judge::JudgedRunOptions options;
    options.servers = &servers;
    options.run.wait_ms = 250;
    options.run.diagnostics = nullptr;
    conctest::RunResult run = judge::run_and_judge_case(file, options, transcript, judgements);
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
  EXPECT_TRUE(judgements[0].any_step_waited);
  EXPECT_EQ(judgements[0].counts.aborted, 1u);
  EXPECT_EQ(
      judgements[0].lines,
      (std::vector<std::string>{"judge: serializable, as t1 then check (not replayed: 1 aborted)",
                                "judge: searched 1 order, 2 transactions replayed"}));
}

// s1 holds an advisory lock from its setup until its step frees it; s2's lock waits for that in
// the run. The first order tried, s2 first, takes the lock in s2's replay, so s1's setup waits for
// it and gets no reply: the search stops there, after one give-up, undecided and incomplete.
TEST_F(PgJudgeTest, AReplayedStatementWithoutAReplyIsUndecidedAfterOneGiveUp) {
  if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
  ASSERT_TRUE(cluster_->started()) << cluster_->problem();
  conctest::CaseFile file;
  ASSERT_TRUE(
      conctest::parse_case("session s2\n"
                           "step s2_lock { select pg_advisory_lock(1) is null as locked; }\n"
                           "session s1\n"
                           "setup { select pg_advisory_lock(1) is null as locked; }\n"
                           "step s1_unlock { select pg_advisory_unlock(1) as unlocked; }\n"
                           "permutation s2_lock s1_unlock\n",
                           file)
          .ok());
  std::vector<judge::PermutationJudgement> judgements;
  std::string transcript;
  EXPECT_EQ(judge_file(file, judgements, transcript), conctest::RUN_INCOMPLETE) << transcript;
  ASSERT_EQ(judgements.size(), 1u);
  EXPECT_TRUE(judgements[0].any_step_waited);
  EXPECT_EQ(judgements[0].verdict, judge::Verdict::UNDECIDED);
  EXPECT_TRUE(judgements[0].incomplete);
  EXPECT_EQ(judgements[0].lines,
            (std::vector<std::string>{"judge: undecided: cannot replay: no reply to select "
                                      "pg_advisory_lock(1) is null as locked; within 5000 ms"}));
  // One give-up, not one per order: s2's transaction and s1's setup, nothing after them.
  EXPECT_EQ(judgements[0].replayed, 2);
}

}  // namespace

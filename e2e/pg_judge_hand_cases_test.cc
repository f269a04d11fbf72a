// The judge's verdicts on small cases decided by hand (judge_hand_cases.h) on PostgreSQL at read
// committed, repeatable read and serializable: refserver --postgres on a private cluster, a fresh
// refserver per run and per replay.

#include <gtest/gtest.h>

#include <string>

#include "e2e/judge_hand_cases.h"
#include "launch/server_registry.h"
#include "refserver/testing/pg_test_cluster.h"

namespace {

using hand_cases::HandCase;
using judge::Verdict;

// A row lock wait shows within this.
constexpr int64_t PG_WAIT_MS = 250;

// The level is spelled out in every begin, so a verdict does not depend on the server's default
// isolation level.
constexpr const char* RC = "begin isolation level read committed";
constexpr const char* RR = "begin isolation level repeatable read";
constexpr const char* SER = "begin isolation level serializable";

// Several cases repeat the same statements under different levels, so only the level can change
// the verdict. Blind write skew ends in (1, 1) under read committed and also under repeatable
// read, where each writer works on its own snapshot; under serializable PostgreSQL aborts one of
// the two, and what is left is serializable. An entry may end with the judge's own lines, which
// pin the wording as well as the verdict. The first field becomes the test's name, so it must be
// unique.
const HandCase PG_CASES[] = {
    {"order_by_nrr_read_committed", hand_cases::ORDER_BY_NON_REPEATABLE_READ, RC,
     Verdict::NOT_SERIALIZABLE, "s1 sees s2's update: 1, 2 then 2, 1"},
    {"order_by_nrr_repeatable_read", hand_cases::ORDER_BY_NON_REPEATABLE_READ, RR,
     Verdict::SERIALIZABLE, "one snapshot: s1 then s2"},
    {"order_by_nrr_serializable", hand_cases::ORDER_BY_NON_REPEATABLE_READ, SER,
     Verdict::SERIALIZABLE, "one snapshot: s1 then s2"},
    {"blind_write_skew_read_committed", hand_cases::BLIND_WRITE_SKEW, RC, Verdict::NOT_SERIALIZABLE,
     "final (1, 1)"},
    {"blind_write_skew_repeatable_read", hand_cases::BLIND_WRITE_SKEW, RR,
     Verdict::NOT_SERIALIZABLE, "final (1, 1)"},
    {"blind_write_skew_serializable", hand_cases::BLIND_WRITE_SKEW, SER, Verdict::SERIALIZABLE,
     "one of the two is aborted"},
    {"crossing_blind_writes_read_committed", hand_cases::CROSSING_BLIND_WRITES, RC,
     Verdict::SERIALIZABLE, "a deadlock aborts one writer"},
    {"refused_begin_misspelt_level", hand_cases::REFUSED_BEGIN,
     "begin isolation level serialisable", Verdict::UNDECIDED, "the level is misspelt",
     "judge: undecided: the begin of s1 was refused: ERROR"},
    {"deadlock_caught_by_a_savepoint_read_committed", hand_cases::DEADLOCK_CAUGHT_BY_A_SAVEPOINT,
     RC, Verdict::NOT_SERIALIZABLE, "t1 committed after a deadlock that no serial order has",
     "judge: NOT serializable",
     "judge: note: committed transaction t1 saw an error (ERROR: deadlock detected); no serial "
     "order gives one"},
    {"serial_with_final_read_serializable", hand_cases::SERIAL_WITH_FINAL_READ, SER,
     Verdict::SERIALIZABLE, "the run is serial", "judge: serializable, as t1 then t2"},
};

// One cluster serves all the cases, since starting PostgreSQL for each would be slow.
class PgHandCaseTest : public ::testing::TestWithParam<HandCase> {
 protected:
  static void SetUpTestSuite() { cluster_ = new test_support::PgTestCluster(); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }
  static test_support::PgTestCluster* cluster_;
};

// A static member that is not inline needs this definition outside the class.
test_support::PgTestCluster* PgHandCaseTest::cluster_ = nullptr;

TEST_P(PgHandCaseTest, VerdictAsDecidedByHand) {
  // A machine without PostgreSQL skips the test, but binaries that are there and fail to start a
  // cluster are a failure.
  if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
  ASSERT_TRUE(cluster_->started()) << cluster_->problem();
  // Declared before the server source that is built on it, and so destroyed after it.
  launch::ServerRegistry registry;
  // {socket} stays literal here, to be filled in for each server started; the single quotes keep
  // the connection string one argument.
  judge::ServerSource servers = judge::ServerSource::from_command(
      std::string(REFSERVER_PATH) + " -s {socket} --postgres '" + cluster_->conninfo() + "'",
      registry);
  hand_cases::expect_hand_verdict(GetParam(), servers, PG_WAIT_MS);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgHandCaseTest, ::testing::ValuesIn(PG_CASES),
                         [](const ::testing::TestParamInfo<HandCase>& info) {
                           // googletest accepts only letters, digits and underscores here; without
                           // this function the tests would be named by their index.
                           return std::string(info.param.name);
                         });

}  // namespace

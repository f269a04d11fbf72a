#include "refserver/designs/design_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace designs {
namespace {

// One statement of a script: the session (1 or 2) that sends it and the reply expected; "WAITS"
// for a statement that waits for a lock, "RETRY" to try the waiting statement of the session
// again (sql ignored).
struct Line {
  int session;
  const char* sql;
  const char* reply;
};

struct Script {
  const char* name;
  Design design;
  std::vector<Line> lines;
};

constexpr const char* WAITS = "WAITS";
constexpr const char* RETRY = "RETRY";
constexpr const char* SETUP = "create table t (id int primary key, value int)";

class DesignEngineScriptTest : public testing::TestWithParam<Script> {};

TEST_P(DesignEngineScriptTest, RepliesAsTheDesignPrescribes) {
  const Script& script = GetParam();
  DesignEngine engine(script.design);
  const int64_t setup = engine.open_session();
  ASSERT_EQ(engine.execute(setup, SETUP), "OK\n");
  ASSERT_EQ(engine.execute(setup, "insert into t values (1, 10), (2, 20);"), "OK\n");
  const int64_t sessions[3] = {0, engine.open_session(), engine.open_session()};
  std::string waiting[3];
  for (size_t i = 0; i < script.lines.size(); ++i) {
    const Line& line = script.lines[i];
    std::string sql = line.sql;
    if (std::string(line.reply) == RETRY || sql == RETRY) sql = waiting[line.session];
    std::optional<std::string> reply = engine.execute(sessions[line.session], sql);
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + sql);
    if (std::string(line.reply) == WAITS) {
      EXPECT_FALSE(reply) << *reply;
      EXPECT_TRUE(engine.blocked(sessions[line.session]));
      waiting[line.session] = sql;
    } else {
      ASSERT_TRUE(reply);
      EXPECT_EQ(*reply, line.reply);
    }
  }
}

const char* const ROW_1_10 = "id|value\n1|10\n";
const char* const ROW_1_11 = "id|value\n1|11\n";
const char* const ROW_1_12 = "id|value\n1|12\n";
const char* const DEADLOCK = "ABORTED: transaction rolled back: deadlock detected\n";
const char* const REFUSED =
    "ABORTED: transaction rolled back: could not serialize access due to a concurrent update\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, DesignEngineScriptTest,
    testing::Values(Script{"LockingReadMakesWriteWaitUntilCommit",
                           Design::TWO_PHASE_LOCKING,
                           {{1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {1, "select id, value from t where id = 1", ROW_1_10},
                            {2, "update t set value = 12 where id = 1", WAITS},
                            {2, RETRY, WAITS},
                            {1, "commit", "OK\n"},
                            {2, RETRY, "OK\n"},
                            {2, "commit", "OK\n"},
                            {1, "select id, value from t where id = 1", ROW_1_12}}},
                    Script{"LockingCycleIsRefusedAsDeadlock",
                           Design::TWO_PHASE_LOCKING,
                           {{1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {1, "select id, value from t where id = 1", ROW_1_10},
                            {2, "select id, value from t where id = 1", ROW_1_10},
                            {1, "update t set value = 11 where id = 1", WAITS},
                            {2, "update t set value = 12 where id = 1", DEADLOCK},
                            {1, RETRY, "OK\n"},
                            {2, "select id, value from t",
                             "ERROR: current transaction is aborted; statements "
                             "are ignored until it ends\n"},
                            {2, "commit",
                             "ERROR: the transaction was aborted and has been rolled back; "
                             "nothing was committed\n"},
                            {1, "commit", "OK\n"},
                            {2, "select id, value from t where id = 1", ROW_1_11}}},
                    Script{"LockingPredicateReadMakesInsertWait",
                           Design::TWO_PHASE_LOCKING,
                           {{1, "begin", "OK\n"},
                            {1, "select id, value from t where value % 3 = 0", "id|value\n"},
                            {2, "insert into t values (3, 30)", WAITS},
                            {1, "rollback", "OK\n"},
                            {2, RETRY, "OK\n"},
                            {1, "select id, value from t where value > 15 order by id",
                             "id|value\n2|20\n3|30\n"}}},
                    Script{"FirstCommitterWins",
                           Design::SNAPSHOT_FIRST_COMMITTER_WINS,
                           {{1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {1, "select id, value from t where id = 1", ROW_1_10},
                            {2, "update t set value = value + 2 where id = 1", "OK\n"},
                            {2, "commit", "OK\n"},
                            {1, "select id, value from t where id = 1", ROW_1_10},
                            {1, "update t set value = 11 where id = 1", "OK\n"},
                            {1, "commit", REFUSED},
                            {1, "select id, value from t where id = 1", ROW_1_12}}},
                    Script{"LastWriterWinsLosesAnUpdate",
                           Design::SNAPSHOT_LAST_WRITER_WINS,
                           {{1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {1, "update t set value = value + 1 where id = 1", "OK\n"},
                            {2, "update t set value = value + 2 where id = 1", "OK\n"},
                            {2, "select id, value from t where id = 1", ROW_1_12},
                            {1, "commit", "OK\n"},
                            {2, "commit", "OK\n"},
                            {1, "select id, value from t where id = 1", ROW_1_12}}},
                    Script{"ReadCommittedWriteWaitsAndReadsAgain",
                           Design::READ_COMMITTED_LOCKS,
                           {{1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {1, "update t set value = 11 where id = 1", "OK\n"},
                            {2, "select id, value from t where id = 1", ROW_1_10},
                            {2, "update t set value = value + 1 where value = 10", WAITS},
                            {1, "commit", "OK\n"},
                            {2, RETRY, "OK\n"},
                            {2, "select id, value from t order by id", "id|value\n1|11\n2|20\n"},
                            {2, "delete from t where id = 1", "OK\n"},
                            {2, "commit", "OK\n"},
                            {1, "select id, value from t", "id|value\n2|20\n"}}},
                    Script{
                        "NoIsolationReadsDirtyAndRollsBack",
                        Design::NO_ISOLATION,
                        {{1, "begin", "OK\n"},
                         {1, "update t set value = 11 where id = 1", "OK\n"},
                         {2, "update t set value = 12 where id = 1", "OK\n"},
                         {2, "select id, value from t where id = 1", ROW_1_12},
                         {1, "rollback", "OK\n"},
                         {2, "select id, value from t where id = 1", ROW_1_10},
                         {2, "insert into t values (1, 5)", "ERROR: duplicate key value: id 1\n"},
                         {2, "show session", "session\n3\n"},
                         {2, "drop table t", "OK\n"},
                         {2, "drop table t", "ERROR: no such table: t\n"},
                         {2, "drop table if exists t", "OK\n"},
                         {1, "selct 1", "ERROR: cannot read this statement near 'selct'\n"}}}),
    [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// The probe's view: blocked while the lock is held, not once it is free (before the retry), and
// never in a cycle (the next try is refused).
TEST(DesignEngineTest, BlockedFollowsTheLockNotTheRetry) {
  DesignEngine engine(Design::TWO_PHASE_LOCKING);
  const int64_t a = engine.open_session(), b = engine.open_session();
  ASSERT_EQ(engine.execute(a, SETUP), "OK\n");
  ASSERT_EQ(engine.execute(a, "insert into t values (1, 10)"), "OK\n");
  ASSERT_EQ(engine.execute(a, "begin"), "OK\n");
  ASSERT_EQ(engine.execute(a, "update t set value = 11 where id = 1"), "OK\n");
  EXPECT_FALSE(engine.execute(b, "select id, value from t where id = 1"));
  EXPECT_EQ(engine.execute(a, "show blocked " + std::to_string(b)), "blocked\nt\n");
  EXPECT_FALSE(engine.blocked(a));
  engine.close_session(a);  // rolls back, freeing the lock
  EXPECT_FALSE(engine.blocked(b));
  EXPECT_EQ(engine.execute(b, "select id, value from t where id = 1"), ROW_1_10);
}

TEST(DesignEngineTest, NamesEveryDesign) {
  EXPECT_EQ(design_named("two-phase-locking"), Design::TWO_PHASE_LOCKING);
  EXPECT_EQ(design_named("no-isolation"), Design::NO_ISOLATION);
  EXPECT_FALSE(design_named("serializable"));
  EXPECT_EQ(design_names(),
            "two-phase-locking, snapshot-fcw, snapshot-lww, read-committed-locks, no-isolation");
}

}  // namespace
}  // namespace designs

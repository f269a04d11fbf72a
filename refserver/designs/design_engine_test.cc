/*
 * Plays scripts of statements from two interleaved sessions against a fresh engine and compares
 * each reply with the exact text expected, so that every isolation design is held to the behaviour
 * that sets it apart. A script line either gets a reply or waits; a waiting session's statement is
 * remembered and sent again on a later line, as the engine requires of its callers. Beside the
 * scripts, one test follows blocked() through the life of a lock, one runs the same single-session
 * statements under every design, and one checks the design names.
 */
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
  // Also the index into the runner's sessions and waiting arrays, whose slot 0 is unused.
  int session;
  const char* sql;
  const char* reply;
};

struct Script {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // letters, digits or underscores.
  const char* name;
  Design design;
  std::vector<Line> lines;
};

// Both markers are recognised by their text. Engine replies end in a line break, so none can be
// taken for WAITS.
constexpr const char* WAITS = "WAITS";
constexpr const char* RETRY = "RETRY";
constexpr const char* SETUP = "create table t (id int primary key, value int)";

class DesignEngineScriptTest : public testing::TestWithParam<Script> {};

// Sends the lines in order through one engine; each outcome depends on the locks, snapshots and
// commits left by the lines before it, so reordering or removing a line can change what the rest
// must reply.
TEST_P(DesignEngineScriptTest, RepliesAsTheDesignPrescribes) {
  const Script& script = GetParam();
  DesignEngine engine(script.design);
  // The setup session takes number 1, so the script's sessions 1 and 2 are the engine's 2 and 3;
  // that is why `show session` on session 2 expects 3. Its two statements run outside begin and
  // leave no lock behind, and the insert commits both rows at clock 1.
  const int64_t setup = engine.open_session();
  ASSERT_EQ(engine.execute(setup, SETUP), "OK\n");
  ASSERT_EQ(engine.execute(setup, "insert into t values (1, 10), (2, 20);"), "OK\n");
  // Elements of a braced list are evaluated left to right, so session 1 is opened before session
  // 2.
  const int64_t sessions[3] = {0, engine.open_session(), engine.open_session()};
  std::string waiting[3];
  for (size_t i = 0; i < script.lines.size(); ++i) {
    const Line& line = script.lines[i];
    std::string sql = line.sql;
    // The engine expects the very text that waited, so it is taken from the slot rather than
    // repeated in the script.
    if (std::string(line.reply) == RETRY || sql == RETRY) sql = waiting[line.session];
    std::optional<std::string> reply = engine.execute(sessions[line.session], sql);
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + sql);
    if (std::string(line.reply) == WAITS) {
      // The streamed text is evaluated only on failure, that is, when there is a reply to
      // dereference.
      EXPECT_FALSE(reply) << *reply;
      EXPECT_TRUE(engine.blocked(sessions[line.session]));
      waiting[line.session] = sql;
    } else {
      // Fatal, unlike the comparison below: dereferencing an empty optional is undefined, and a
      // script that waits where it should not has no meaningful rest.
      ASSERT_TRUE(reply);
      EXPECT_EQ(*reply, line.reply);
    }
  }
}

// Row 1 as the scripts see it: 10 from the setup, 11 when session 1's write counts and 12 when
// session 2's does, so the value tells whose update survived.
const char* const ROW_1_10 = "id|value\n1|10\n";
const char* const ROW_1_11 = "id|value\n1|11\n";
const char* const ROW_1_12 = "id|value\n1|12\n";
// Repeats the engine's texts, which are private to its source file; a change of wording there has
// to be made here as well.
const char* const DEADLOCK = "ABORTED: transaction rolled back: deadlock detected\n";
const char* const REFUSED =
    "ABORTED: transaction rolled back: could not serialize access due to a concurrent update\n";

// In FirstCommitterWins session 1 reads at clock 1, session 2 commits 12 at clock 2, and session
// 1's own commit is refused because 2 > 1. In ReadCommittedWriteWaitsAndReadsAgain the retried
// update looks for value 10 but finds 11, so it changes nothing and still answers OK. In
// NoIsolationReadsDirtyAndRollsBack session 1's rollback puts back the 10 it had overwritten,
// wiping out session 2's 12 as well. The retry in LockingCycleIsRefusedAsDeadlock succeeds because
// the refused session's locks were freed at once, not at its commit.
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
                         {1, "selct 1", "ERROR: cannot read this statement near 'selct'\n"}}},
                    // The stress workload's lost append: both read the empty list, both append,
                    // the second commit overwrites the first's list.
                    Script{"LastWriterWinsLosesAnAppend",
                           Design::SNAPSHOT_LAST_WRITER_WINS,
                           {{1, "create table l (k int primary key, v text)", "OK\n"},
                            {1, "insert into l values (1, '')", "OK\n"},
                            {1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {1, "select v from l where k = 1", "v\n\n"},
                            {2, "update l set v = v || ',' || '2' where k = 1", "OK\n"},
                            {1, "update l set v = v || ',' || '1' where k = 1", "OK\n"},
                            {2, "commit", "OK\n"},
                            {1, "commit", "OK\n"},
                            {2, "select v from l where k = 1", "v\n,1\n"}}},
                    // The same appends under first committer wins: the second commit is refused.
                    Script{"FirstCommitterWinsKeepsEveryAppend",
                           Design::SNAPSHOT_FIRST_COMMITTER_WINS,
                           {{1, "create table l (k int primary key, v text)", "OK\n"},
                            {1, "insert into l values (1, '')", "OK\n"},
                            {1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {2, "update l set v = v || ',' || '2' where k = 1", "OK\n"},
                            {1, "update l set v = v || ',' || '1' where k = 1", "OK\n"},
                            {2, "commit", "OK\n"},
                            {1, "commit", REFUSED},
                            {2, "select v from l where k = 1", "v\n,2\n"}}},
                    // Under row locks the second append waits, then appends to the list committed.
                    Script{"ReadCommittedAppendsToTheCommittedList",
                           Design::READ_COMMITTED_LOCKS,
                           {{1, "create table l (k int primary key, v text)", "OK\n"},
                            {1, "insert into l values (1, '')", "OK\n"},
                            {1, "begin", "OK\n"},
                            {2, "begin", "OK\n"},
                            {2, "update l set v = v || ',' || '2' where k = 1", "OK\n"},
                            {1, "update l set v = v || ',' || '1' where k = 1", WAITS},
                            {2, "commit", "OK\n"},
                            {1, RETRY, "OK\n"},
                            {1, "commit", "OK\n"},
                            {2, "select k, v from l order by k", "k|v\n1|,2,1\n"}}}),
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
  // The table lock is granted, since INTENT_SHARED goes beside a's INTENT_EXCLUSIVE; the row is
  // not, as SHARED meets EXCLUSIVE. The statement runs outside begin, so its own transaction stays
  // open while it waits.
  EXPECT_FALSE(engine.execute(b, "select id, value from t where id = 1"));
  // Asked from a, since a waiting session may send nothing but its waiting statement.
  EXPECT_EQ(engine.execute(a, "show blocked " + std::to_string(b)), "blocked\nt\n");
  EXPECT_FALSE(engine.blocked(a));
  engine.close_session(a);  // rolls back, freeing the lock
  // No retry has happened: b's text is still remembered, but the locks it needs are worked out
  // afresh and none is in the way now.
  EXPECT_FALSE(engine.blocked(b));
  // Reads 10, as a's 11 was a private write that closing the session dropped.
  EXPECT_EQ(engine.execute(b, "select id, value from t where id = 1"), ROW_1_10);
}

// The statements of both stress workloads, on one session: every design answers them alike.
class DesignEngineStressStatementsTest : public testing::TestWithParam<Design> {};

// With a single session no lock can be held by another, so no statement waits, and no other commit
// can make one refused; this is why one table of replies serves all designs.
TEST_P(DesignEngineStressStatementsTest, ReadAndWriteTextIntegersAndNull) {
  struct Case {
    const char* sql;
    const char* reply;
  };
  // The cases share one database and run in order. Value rules shown: 'it''s' is stored as it's;
  // NULL stays NULL under both || and +; the header repeats the column names as written in the
  // select, so a table made with k and v answers id|value when asked for id and value. Appending
  // ',' and '42', then ',' and '7', to the empty text gives ,42,7. Statements that cannot be read
  // are answered with the word or sign where reading stopped.
  const Case cases[] = {
      {"drop table if exists conctest_lists", "OK\n"},
      {"create table conctest_lists (k int primary key, v text)", "OK\n"},
      {"insert into conctest_lists values (1, '')", "OK\n"},
      {"insert into conctest_lists values (2, 'it''s')", "OK\n"},
      {"begin", "OK\n"},
      {"update conctest_lists set v = v || ',' || '42' where k = 1", "OK\n"},
      {"update conctest_lists set v = v || ',' || '7' where k = 1", "OK\n"},
      {"select v from conctest_lists where k = 1", "v\n,42,7\n"},
      {"commit", "OK\n"},
      {"select v from conctest_lists where k = 3", "v\n"},
      {"select k, v from conctest_lists order by k", "k|v\n1|,42,7\n2|it's\n"},
      {"select v, k from conctest_lists where k = 2", "v|k\nit's|2\n"},
      // A condition on the value holds only for an integer; + leaves a text as it is.
      {"select k, v from conctest_lists where v > 0", "k|v\n"},
      {"update conctest_lists set v = v + 1 where k = 2", "OK\n"},
      {"select v from conctest_lists where k = 2", "v\nit's\n"},
      {"drop table conctest_lists", "OK\n"},
      {"create table conctest_registers (k int primary key, v int)", "OK\n"},
      {"insert into conctest_registers values (1, NULL), (2, 5)", "OK\n"},
      {"select v from conctest_registers where k = 1", "v\nNULL\n"},
      {"update conctest_registers set v = v || ',' || '1' where k = 1", "OK\n"},
      {"update conctest_registers set v = v + 1 where k = 1", "OK\n"},
      {"select v from conctest_registers where k = 1", "v\nNULL\n"},
      {"update conctest_registers set v = 42 where k = 1", "OK\n"},
      {"select k, v from conctest_registers where v = 42", "k|v\n1|42\n"},
      {"update conctest_registers set v = NULL where k = 2", "OK\n"},
      {"select id, value from conctest_registers order by id", "id|value\n1|42\n2|NULL\n"},
      // What it cannot read.
      {"select v from conctest_registers where k = 'x'",
       "ERROR: cannot read this statement near ''x''\n"},
      {"insert into conctest_registers values (3, 'open)",
       "ERROR: cannot read this statement near '''\n"},
      {"update conctest_registers set v = v || 1 where k = 1",
       "ERROR: cannot read this statement near '1'\n"},
      {"select k, v, k from conctest_registers", "ERROR: cannot read this statement near 'k'\n"},
      {"select k | v from conctest_registers", "ERROR: cannot read this statement near '\\|'\n"},
  };
  DesignEngine engine(GetParam());
  const int64_t session = engine.open_session();
  for (const Case& c : cases) {
    // Comparing with an optional makes a missing reply an ordinary mismatch instead of an invalid
    // dereference, and the remaining cases still run.
    EXPECT_EQ(engine.execute(session, c.sql), std::optional<std::string>(c.reply)) << c.sql;
  }
}

// Written out by hand: a new design is covered here only once it is added to this list.
INSTANTIATE_TEST_SUITE_P(EveryDesign, DesignEngineStressStatementsTest,
                         testing::Values(Design::TWO_PHASE_LOCKING,
                                         Design::SNAPSHOT_FIRST_COMMITTER_WINS,
                                         Design::SNAPSHOT_LAST_WRITER_WINS,
                                         Design::READ_COMMITTED_LOCKS, Design::NO_ISOLATION));

// Looks up the first and last names, which sit at the two ends of the array indexed by the enum,
// and an isolation level's name that is no design. The joined string fixes the order of all five.
TEST(DesignEngineTest, NamesEveryDesign) {
  EXPECT_EQ(design_named("two-phase-locking"), Design::TWO_PHASE_LOCKING);
  EXPECT_EQ(design_named("no-isolation"), Design::NO_ISOLATION);
  EXPECT_FALSE(design_named("serializable"));
  EXPECT_EQ(design_names(),
            "two-phase-locking, snapshot-fcw, snapshot-lww, read-committed-locks, no-isolation");
}

}  // namespace
}  // namespace designs

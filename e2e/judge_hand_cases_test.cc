// The judge's verdicts on small cases decided by hand (judge_hand_cases.h), on refserver's SQLite
// and on the test server without isolation (whose rollback undoes nothing), a fresh server per
// run and per replay.

#include "e2e/judge_hand_cases.h"

#include <gtest/gtest.h>

#include <string>

#include "launch/server_registry.h"

namespace {

using hand_cases::HandCase;
using judge::Verdict;

// SQLite makes no statement wait; a long wait keeps a slow reply from showing as a waiting step.
constexpr int64_t SQLITE_WAIT_MS = 2000;
// The server without isolation makes no statement wait either.
constexpr int64_t NO_ISOLATION_WAIT_MS = 2000;

// Fields are given by position, so a strict row without a note still needs the empty string before
// true. The name becomes both the case's file name and the test's suffix, so it must be unique
// within the table. In serial_with_final_read t1 sets row 1 to 1 and t2 reads 1; t2 first would
// read 0, so only t1 then t2 fits.
const HandCase SQLITE_CASES[] = {
    {"crossing_blind_writes", hand_cases::CROSSING_BLIND_WRITES, "begin", Verdict::SERIALIZABLE,
     "the second writer is refused or waits: one writer's final state"},
    {"read_of_an_undone_write", hand_cases::READ_OF_AN_UNDONE_WRITE, "begin", Verdict::SERIALIZABLE,
     "t2 reads the committed 10 and cannot write while t1 writes"},
    {"order_by_non_repeatable_read", hand_cases::ORDER_BY_NON_REPEATABLE_READ, "begin",
     Verdict::SERIALIZABLE, "s1's reads are one snapshot, or s2's update is refused"},
    {"blind_write_skew", hand_cases::BLIND_WRITE_SKEW, "begin", Verdict::SERIALIZABLE,
     "SQLite has one writer at a time: s2's write is refused"},
    {"refused_begin", hand_cases::REFUSED_BEGIN, "begin isolation level serializable",
     Verdict::UNDECIDED, "SQLite refuses the level",
     "judge: undecided: the begin of s1 was refused"},
    {"everything_refused", hand_cases::EVERYTHING_REFUSED, "begin", Verdict::UNDECIDED,
     "no transaction committed", "judge: undecided: no transaction committed"},
    {"refused_setup", hand_cases::REFUSED_SETUP, "begin", Verdict::UNDECIDED,
     "the setup's insert is refused", "judge: undecided: the setup was refused"},
    {"refused_session_setup", hand_cases::REFUSED_SESSION_SETUP, "begin", Verdict::UNDECIDED,
     "s1's setup is refused", "judge: undecided: the setup of session s1 was refused"},
    {"serial_with_final_read", hand_cases::SERIAL_WITH_FINAL_READ, "begin", Verdict::SERIALIZABLE,
     "the run is serial", "judge: serializable, as t1 then t2"},
    {"serial_with_final_read_strict", hand_cases::SERIAL_WITH_FINAL_READ, "begin",
     Verdict::SERIALIZABLE, "the run is serial, in real time too",
     "judge: strictly serializable, as t1 then t2", "", true},
    {"serial_run_after_a_cut_write", hand_cases::SERIAL_RUN_AFTER_A_CUT_WRITE, "begin",
     Verdict::SERIALIZABLE, "the run is serial; SQLite's rollback undoes",
     "judge: serializable, as t2 then t1"},
    {"random_draw", hand_cases::RANDOM_DRAW, "begin", Verdict::NOT_SERIALIZABLE,
     "no replay draws the same number", "judge: NOT serializable",
     "judge: note: the reply at step s1_draw may differ between runs (random())"},
};

// The same texts can get other verdicts here, since a write is seen at once and stays after a
// rollback. In blind_write_skew s1 sets row 1 to 0 + 1 = 1 and s2 then sets row 2 to 1 + 1 = 2,
// which is what s1 then s2 gives. The two read_after_a_committed_write rows share text and server
// and differ in strict, which turns the verdict round.
const HandCase NO_ISOLATION_CASES[] = {
    {"crossing_blind_writes", hand_cases::CROSSING_BLIND_WRITES, "begin", Verdict::NOT_SERIALIZABLE,
     "final (2, 1) is neither (2, 2) nor (1, 1)"},
    {"read_of_an_undone_write", hand_cases::READ_OF_AN_UNDONE_WRITE, "begin",
     Verdict::NOT_SERIALIZABLE, "t2 read t1's uncommitted 11 and t1 read t2's 1",
     "judge: NOT serializable", "judge: note: the server's rollback did not undo transaction t1"},
    {"order_by_non_repeatable_read", hand_cases::ORDER_BY_NON_REPEATABLE_READ, "begin",
     Verdict::NOT_SERIALIZABLE, "1, 2 then 2, 1 within s1"},
    {"blind_write_skew", hand_cases::BLIND_WRITE_SKEW, "begin", Verdict::SERIALIZABLE,
     "s2 sees s1's write at once: (1, 2), as s1 then s2"},
    {"serial_with_final_read", hand_cases::SERIAL_WITH_FINAL_READ, "begin", Verdict::SERIALIZABLE,
     "the run is serial", "judge: serializable, as t1 then t2"},
    {"serial_run_after_a_cut_write", hand_cases::SERIAL_RUN_AFTER_A_CUT_WRITE, "begin",
     Verdict::SERIALIZABLE, "the run is serial: t2 then t1", "judge: serializable, as t2 then t1",
     "judge: note: the server's rollback did not undo transaction t1"},
    {"read_after_a_committed_write", hand_cases::READ_AFTER_A_COMMITTED_WRITE, "begin",
     Verdict::SERIALIZABLE, "r then w gives every reply", "judge: serializable, as r then w"},
    {"read_after_a_committed_write_strict", hand_cases::READ_AFTER_A_COMMITTED_WRITE, "begin",
     Verdict::NOT_SERIALIZABLE, "w committed before r began, and w then r reads 1",
     "judge: NOT strictly serializable: the serial order r then w puts r before w, which "
     "committed before r began (not replayed: 1 rolled back)",
     "", true},
};

// Each table has a fixture class of its own because a TEST_P body runs for every instantiation of
// its suite: with one shared class, each table's rows would run on both servers.
class SqliteHandCaseTest : public ::testing::TestWithParam<HandCase> {};

// The registry and source are local, so no row shares them with another.
TEST_P(SqliteHandCaseTest, VerdictAsDecidedByHand) {
  launch::ServerRegistry registry;
  judge::ServerSource servers =
      judge::ServerSource::from_command(std::string(REFSERVER_PATH) + " -s {socket}", registry);
  // An ASSERT that fails in the helper returns from the helper only, not from this test. The call
  // is the last statement, so nothing goes on after such a failure.
  hand_cases::expect_hand_verdict(GetParam(), servers, SQLITE_WAIT_MS);
}

// ValuesIn copies the rows; their text fields are pointers to string literals, which live as long
// as the program.
INSTANTIATE_TEST_SUITE_P(Refserver, SqliteHandCaseTest, ::testing::ValuesIn(SQLITE_CASES),
                         [](const ::testing::TestParamInfo<HandCase>& info) {
                           // The suffix may hold only letters, digits and underscores, so a row's
                           // name must too.
                           return std::string(info.param.name);
                         });

// Takes its rows from NO_ISOLATION_CASES, whose verdicts hold only for a server that lets
// uncommitted writes be seen.
class NoIsolationHandCaseTest : public ::testing::TestWithParam<HandCase> {};

// Differs from the SQLite body in the server's command and the wait; the check itself is the
// shared one, so a change to it affects both tables.
TEST_P(NoIsolationHandCaseTest, VerdictAsDecidedByHand) {
  launch::ServerRegistry registry;
  // Started with the same -s {socket} form as refserver, so both kinds of server are launched in
  // the same way.
  judge::ServerSource servers = judge::ServerSource::from_command(
      std::string(NO_ISOLATION_SERVER_PATH) + " -s {socket}", registry);
  hand_cases::expect_hand_verdict(GetParam(), servers, NO_ISOLATION_WAIT_MS);
}

// Row names such as serial_with_final_read occur in both tables without a clash, since the prefix
// and the suite are part of the full test name.
INSTANTIATE_TEST_SUITE_P(NoIsolation, NoIsolationHandCaseTest,
                         ::testing::ValuesIn(NO_ISOLATION_CASES),
                         [](const ::testing::TestParamInfo<HandCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

#pragma once
// Test-only: small cases whose judge verdict was decided by hand, each with the server it runs on,
// and the one in-process judged run that the hand-case tables share (judge_hand_cases_test.cc on
// refserver's SQLite and the server without isolation, pg_judge_hand_cases_test.cc on PostgreSQL
// at three isolation levels). A case text may hold "{begin}", replaced by the row's begin
// statement, so one case runs at every level.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "conctest/case_reader.h"
#include "judge/judged_run.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace judge {

// A verdict by its name in a failed expectation's message.
inline void PrintTo(Verdict verdict, std::ostream* out) {
  *out << (verdict == Verdict::SERIALIZABLE       ? "serializable"
           : verdict == Verdict::NOT_SERIALIZABLE ? "NOT serializable"
                                                  : "undecided");
}

}  // namespace judge

namespace hand_cases {

// t1 and t2 each write rows 1 and 2, in opposite orders, without reading: every reply is OK in
// any order, but with no isolation the final table (2, 1) is neither serial order's ((2, 2) or
// (1, 1)). With isolation the second writer waits or fails, and the final state is one writer's.
inline const char* const CROSSING_BLIND_WRITES =
    "# judge: final select id, v from t order by id\n"
    "setup { create table t (id int, v int); insert into t values (1, 0), (2, 0); }\n"
    "teardown { drop table t; }\n"
    "session t1\n"
    "step t1_begin { {begin}; }\n"
    "step t1_w1 { update t set v = 1 where id = 1; }\n"
    "step t1_w2 { update t set v = 1 where id = 2; }\n"
    "step t1_commit { commit; }\n"
    "session t2\n"
    "step t2_begin { {begin}; }\n"
    "step t2_w2 { update t set v = 2 where id = 2; }\n"
    "step t2_w1 { update t set v = 2 where id = 1; }\n"
    "step t2_commit { commit; }\n"
    "permutation t1_begin t2_begin t1_w1 t2_w2 t1_w2 t2_w1 t1_commit t2_commit\n";

// t2 reads x while t1's increment is uncommitted (11), then sets y, which t1 then reads (1).
// t1 first reads y = 0; t2 first reads x = 10: not serializable. A judge that trusts `rollback`
// on a server whose rollback undoes nothing finds "t2#1 then t2#2 then t1" on the x that the
// cut-short t1 left behind.
inline const char* const READ_OF_AN_UNDONE_WRITE =
    "setup { create table x (v int); insert into x values (10);\n"
    "        create table y (v int); insert into y values (0); }\n"
    "teardown { drop table x; drop table y; }\n"
    "session t1\n"
    "step t1_begin { {begin}; }\n"
    "step t1_inc { update x set v = v + 1; }\n"
    "step t1_read_y { select v from y; }\n"
    "step t1_commit { commit; }\n"
    "session t2\n"
    "step t2_read_x { select v from x; }\n"
    "step t2_set_y { update y set v = 1; }\n"
    "permutation t1_begin t1_inc t2_read_x t2_set_y t1_read_y t1_commit\n";

// s1 reads the ids by value twice around s2's update: the same rows, in another order (1, 2 then
// 2, 1) where the update is seen (no isolation, read committed): not serializable, visible only in
// the order that ORDER BY fixes. Under a snapshot both reads give 1, 2: s1 then s2.
inline const char* const ORDER_BY_NON_REPEATABLE_READ =
    "setup { create table test (id int, value int); insert into test values (1, 10), (2, 20); }\n"
    "teardown { drop table test; }\n"
    "session s1\n"
    "step s1_begin { {begin}; }\n"
    "step s1_r1 { select id from test order by value; }\n"
    "step s1_r2 { select id from test order by value; }\n"
    "step s1_commit { commit; }\n"
    "session s2\n"
    "step s2_update { update test set value = 30 where id = 1; }\n"
    "permutation s1_begin s1_r1 s2_update s1_r2 s1_commit\n";

// Each sets its row to the other row's value plus one, both from snapshots that miss the other's
// write (read committed, repeatable read): final (1, 1), where s1 then s2 gives (1, 2) and s2 then
// s1 (2, 1). Serializable isolation aborts one; with no isolation s2 sees s1's write: (1, 2).
inline const char* const BLIND_WRITE_SKEW =
    "# judge: final select id, v from t order by id\n"
    "setup { create table t (id int primary key, v int); insert into t values (1, 0), (2, 0); }\n"
    "teardown { drop table t; }\n"
    "session s1\n"
    "step s1_begin { {begin}; }\n"
    "step s1_write { update t set v = (select v from t where id = 2) + 1 where id = 1; }\n"
    "step s1_commit { commit; }\n"
    "session s2\n"
    "step s2_begin { {begin}; }\n"
    "step s2_write { update t set v = (select v from t where id = 1) + 1 where id = 2; }\n"
    "step s2_commit { commit; }\n"
    "permutation s1_begin s2_begin s1_write s2_write s1_commit s2_commit\n";

// s1's begin is refused (a level the server does not know): its statements then run outside any
// transaction, and nothing about the isolation asked for was tried.
inline const char* const REFUSED_BEGIN =
    "setup { create table t (v int); insert into t values (1); }\n"
    "teardown { drop table t; }\n"
    "session s1\n"
    "step s1_begin { {begin}; }\n"
    "step s1_read { select v from t; }\n"
    "step s1_commit { commit; }\n"
    "session s2\n"
    "step s2_write { update t set v = 2; }\n"
    "permutation s1_begin s1_read s2_write s1_commit\n";

// Every step is refused (a table that does not exist): no transaction committed, nothing tested.
inline const char* const EVERYTHING_REFUSED =
    "setup { create table t (v int); }\n"
    "teardown { drop table t; }\n"
    "session s1\n"
    "step s1_read { select v from missing_table; }\n"
    "session s2\n"
    "step s2_write { insert into missing_table values (1); }\n"
    "permutation s1_read s2_write\n";

// The setup's insert is refused (two values for one column): the case's data is not there.
inline const char* const REFUSED_SETUP =
    "setup { create table t (v int); insert into t values (1, 2); }\n"
    "teardown { drop table t; }\n"
    "session s1\n"
    "step s1_write { insert into t values (1); }\n"
    "session s2\n"
    "step s2_read { select count(*) as n from t; }\n"
    "permutation s1_write s2_read\n";

// s1's own setup is refused.
inline const char* const REFUSED_SESSION_SETUP =
    "setup { create table t (v int); }\n"
    "teardown { drop table t; }\n"
    "session s1\n"
    "setup { select v from nowhere; }\n"
    "step s1_write { insert into t values (1); }\n"
    "session s2\n"
    "step s2_read { select count(*) as n from t; }\n"
    "permutation s1_write s2_read\n";

// Two transactions one after the other, with a final read: serializable on any server.
inline const char* const SERIAL_WITH_FINAL_READ =
    "# judge: final select id, v from t order by id\n"
    "setup { create table t (id int, v int); insert into t values (1, 0), (2, 0); }\n"
    "teardown { drop table t; }\n"
    "session t1\n"
    "step t1_begin { {begin}; }\n"
    "step t1_w { update t set v = v + 1 where id = 1; }\n"
    "step t1_commit { commit; }\n"
    "session t2\n"
    "step t2_begin { {begin}; }\n"
    "step t2_r { select v from t where id = 1; }\n"
    "step t2_w { update t set v = v + 10 where id = 2; }\n"
    "step t2_commit { commit; }\n"
    "permutation t1_begin t1_w t1_commit t2_begin t2_r t2_w t2_commit\n";

// s1 draws random(): no replay gives the same number again, so no order gives the reply seen.
inline const char* const RANDOM_DRAW =
    "setup { create table t (v int); }\n"
    "teardown { drop table t; }\n"
    "session s1\n"
    "step s1_draw { select random() as r; }\n"
    "session s2\n"
    "step s2_insert { insert into t values (1); }\n"
    "permutation s2_insert s1_draw\n";

// The crossing writers of CROSSING_BLIND_WRITES inside savepoints: the deadlock's victim (t1,
// whose wait began first) rolls back to its savepoint and commits, having seen "deadlock
// detected", which no serial order gives.
inline const char* const DEADLOCK_CAUGHT_BY_A_SAVEPOINT =
    "setup { create table t (id int, v int); insert into t values (1, 0), (2, 0); }\n"
    "teardown { drop table t; }\n"
    "session t1\n"
    "step t1_begin { {begin}; savepoint a; }\n"
    "step t1_w1 { update t set v = 1 where id = 1; }\n"
    "step t1_w2 { update t set v = 1 where id = 2; }\n"
    "step t1_undo { rollback to savepoint a; }\n"
    "step t1_commit { commit; }\n"
    "session t2\n"
    "step t2_begin { {begin}; }\n"
    "step t2_w2 { update t set v = 2 where id = 2; }\n"
    "step t2_w1 { update t set v = 2 where id = 1; }\n"
    "step t2_commit { commit; }\n"
    "permutation t1_begin t2_begin t1_w1 t2_w2 t1_w2 t2_w1 t1_undo t1_commit t2_commit\n";

// w's write commits; then u sets the row back and rolls back, which the server without isolation
// does not undo; then r, begun after w committed, reads the old value. r then w gives every reply,
// but real time puts w first, and w then r does not.
inline const char* const READ_AFTER_A_COMMITTED_WRITE =
    "setup { create table x (v int); insert into x values (0); }\n"
    "teardown { drop table x; }\n"
    "session w\n"
    "step w_set { update x set v = 1; }\n"
    "session u\n"
    "step u_begin { {begin}; }\n"
    "step u_reset { update x set v = 0; }\n"
    "step u_rollback { rollback; }\n"
    "session r\n"
    "step r_read { select v from x; }\n"
    "permutation w_set u_begin u_reset u_rollback r_read\n";

// A serial run, t2 then t1. t1 first is cut at its read of y, inside its block: a rollback that
// undoes nothing leaves x at 1, and t2 then t1 reads 2 where the run read 1. A judge that trusts
// the rollback finds no order (a false alarm); replayed from a reset, t2 then t1 matches.
inline const char* const SERIAL_RUN_AFTER_A_CUT_WRITE =
    "setup { create table x (v int); insert into x values (0);\n"
    "        create table y (v int); insert into y values (0); }\n"
    "teardown { drop table x; drop table y; }\n"
    "session t1\n"
    "step t1_begin { {begin}; }\n"
    "step t1_inc { update x set v = v + 1; }\n"
    "step t1_read_x { select v from x; }\n"
    "step t1_read_y { select v from y; }\n"
    "step t1_commit { commit; }\n"
    "session t2\n"
    "step t2_set_y { update y set v = 5; }\n"
    "permutation t2_set_y t1_begin t1_inc t1_read_x t1_read_y t1_commit\n";

// One row of a table: a case on a server, with the verdict decided by hand and why.
struct HandCase {
  const char* name;
  const char* text;
  const char* begin;  // replaces "{begin}"
  judge::Verdict verdict;
  const char* why;
  const char* first_line = "";  // when not empty, the verdict's first line must start with it
  const char* note = "";        // when not empty, one of the verdict's lines must be it
  bool strict = false;          // judged with --strict
};

// Shown by the test runner in place of the row's raw bytes.
inline void PrintTo(const HandCase& row, std::ostream* os) { *os << row.name; }

// The case's text with "{begin}" replaced by begin.
inline std::string case_text(const HandCase& row) {
  std::string text = row.text;
  const std::string placeholder = "{begin}";
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), row.begin);
    at += std::string(row.begin).size();
  }
  return text;
}

// Judges the row's case (one permutation) on servers with waiting steps of wait_ms, and checks
// the verdict against the hand-decided one.
inline void expect_hand_verdict(const HandCase& row, const judge::ServerSource& servers,
                                int64_t wait_ms) {
  test_support::TempDir dir;
  const std::string path = dir.file(std::string(row.name) + ".case");
  ASSERT_TRUE(test_support::write_file(path, case_text(row)));
  conctest::CaseFile file;
  common::Status read = conctest::read_case_file(path, file);
  ASSERT_TRUE(read.ok()) << read.message();
  judge::JudgedRunOptions options;
  options.servers = &servers;
  options.run.wait_ms = wait_ms;
  options.run.diagnostics = nullptr;
  options.judge.strict = row.strict;
  std::string transcript;
  std::vector<judge::PermutationJudgement> judgements;
  conctest::RunResult run = judge::run_and_judge_case(file, options, transcript, judgements);
  ASSERT_NE(run.outcome, conctest::RUN_FAILED) << row.name << ": " << run.status.message();
  ASSERT_EQ(judgements.size(), 1u) << row.name;
  const judge::PermutationJudgement& judgement = judgements[0];
  std::string lines;
  for (const std::string& line : judgement.lines) lines += line + "\n";
  EXPECT_EQ(judgement.verdict, row.verdict) << row.name << " (" << row.why << "):\n"
                                            << lines << transcript;
  ASSERT_FALSE(judgement.lines.empty());
  EXPECT_TRUE(judgement.lines[0].starts_with(row.first_line)) << row.name << ":\n" << lines;
  if (*row.note != '\0') {
    EXPECT_NE(lines.find(std::string(row.note) + "\n"), std::string::npos) << row.name << ":\n"
                                                                           << lines;
  }
  std::printf("[ hand case ] %s: %s\n", row.name, judgement.lines[0].c_str());
}

}  // namespace hand_cases

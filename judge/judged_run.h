#pragma once
// The judged run: every permutation of a case run with waiting steps, then judged serializable or
// not by replaying serial orders of its committed transactions on the server itself. This is the
// one in-process entry point that conctest --judge, conctest-suite --judge and the programs built
// on the judge call; it keeps no global state and is safe in several threads at once, each with
// its own arguments.
//
// For each permutation, on a server from options.servers (a fresh one with a command):
//  1. the concurrent run, exactly as run_case (case_run.h) makes it, its transcript appended to
//     the output, while each session's statements and replies are recorded, then the final reads
//     (the case's own and JudgeOptions::final_sqls) on a connection of their own;
//  2. its connections closed (and a fresh server stopped), the streams cut into transactions
//     (transaction_cut.h); undecided at once when the run's setup, a session's setup, a begin or
//     a final read was refused or nothing committed; else serial orders of the committed ones
//     searched and confirmed without trust in the server's rollback (confirmed_search.h): each
//     order replayed from the case's setup, on fresh connections, one per session, its final
//     reads, then the case's teardown when it has one;
//  3. the verdict's lines ("judge: ...", verdict_text.h) appended after the permutation's last
//     line, and each written to options.diagnostics as "conctest: permutation K: judge: ...".

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "conctest/case_file.h"
#include "conctest/case_run.h"
#include "conctest/run_output.h"
#include "judge/serial_search.h"
#include "judge/server_source.h"
#include "judge/transaction_cut.h"

namespace judge {

// The exit status of a run with a permutation judged not serializable. RUN_FAILED (1) and
// RUN_INCOMPLETE (3) win over it.
constexpr int RUN_NOT_SERIALIZABLE = 4;

struct JudgeOptions {
  std::vector<std::string> error_prefixes = {"ERROR", "ABORTED"};  // --error-prefix, repeatable
  bool ordered = false;                         // --ordered: replies compared byte for byte
  int64_t replay_limit = DEFAULT_REPLAY_LIMIT;  // orders tried before undecided
  // --final, repeatable: statements read after the run's last step, on a connection of their own,
  // and after every complete serial replay, their replies compared like any other; sent after
  // the case's own ("# judge: final STATEMENT", CaseFile::final_sqls).
  std::vector<std::string> final_sqls;
  // --strict: only orders that keep the run's real time (a transaction that committed before
  // another began comes first) are searched; the verdict says "strictly serializable", or names
  // the pair that real time forbids in the order found without it.
  bool strict = false;
};

// The run options a judged run starts from: those of CaseRunOptions with a wait of 250 ms.
inline conctest::CaseRunOptions judged_run_defaults() {
  conctest::CaseRunOptions run;
  run.wait_ms = 250;
  return run;
}

struct JudgedRunOptions {
  const ServerSource* servers = nullptr;  // required; must outlive the call
  // The run the judge watches. Of it the judged run takes wait_ms (-w: waiting steps, 0 or more;
  // 250 unless set), probe, reorder_around_waits, diagnostics (the run's reports and the verdict
  // lines) and stop (set by a signal: the run ends in order, the search before its next
  // transaction, the verdict then undecided: interrupted), each as CaseRunOptions says; its
  // transport (null: the poll transport), on which the run and every replay go; its server,
  // observer and final statements are the judge's own.
  conctest::CaseRunOptions run = judged_run_defaults();
  JudgeOptions judge;
};

enum class Verdict { SERIALIZABLE, NOT_SERIALIZABLE, UNDECIDED };

// A transaction as the verdict names it: "s1", or "s1#2" for the second committed transaction of
// a session with several.
struct NamedTransaction {
  std::string name;
  size_t session = 0;
  size_t transaction = 0;  // index into PermutationJudgement::transactions
};

// The first reply of an order that differed from the run's, as data.
struct JudgedDifference {
  std::string transaction;  // its name, e.g. "t2" or "t2#2"; "" for a final read
  std::string label;        // "step t2_read", "session t2 setup" / "session t2 teardown", "final"
  std::string step;         // the step's name; "" for a session setup or teardown statement
  std::string statement;    // the SQL as sent
  std::string seen;         // the reply in the run
  bool answered = true;     // false: the replay got no reply; in_order says why
  std::string in_order;     // the reply in that serial order
};

struct PermutationJudgement {
  size_t permutation = 0;  // counting from 0
  Verdict verdict = Verdict::UNDECIDED;
  std::vector<std::string> lines;  // the verdict's lines as written, each "judge: ..."
  TransactionCounts counts;        // committed, aborted, rolled back, unfinished (given up too)
  bool any_step_waited = false;    // some step had no reply within wait_ms in the run
  // SERIALIZABLE: the order found; NOT_SERIALIZABLE: the order that went furthest, up to the
  // transaction that differed; UNDECIDED at the limit: the furthest so far.
  std::vector<NamedTransaction> order;
  std::optional<JudgedDifference> difference;  // of the furthest order, when not serializable
  int64_t replayed = 0;                        // transactions replayed for this verdict
  int64_t orders = 0;                          // orders tried for this verdict
  std::string undecided_reason;                // UNDECIDED: why, one line
  // UNDECIDED because the run did not test what it meant to (a setup, session setup, begin or
  // final read refused, no transaction committed) or a replay got no reply: the run's outcome is
  // then RUN_INCOMPLETE.
  bool incomplete = false;
  bool refused = false;  // incomplete because a setup, session setup, begin or final read was
                         // refused: the server took nothing of the case as meant
  std::vector<std::string> notes;  // lines "judge: note: ..." that explain the verdict
  bool strict = false;             // judged with JudgeOptions::strict
  // NOT_SERIALIZABLE under strict only: the order found without real time puts `later` before
  // `earlier`, which committed before `later` began.
  std::string earlier, later;
  int run_status = 0;  // the concurrent run of this permutation: RUN_COMPLETE or RUN_INCOMPLETE
  // The step that waited on a lock while its session's next step was due, when the permutation
  // was not runnable (case_run.h); "" otherwise.
  std::string not_runnable_step;
  std::vector<SessionStream> streams;        // what each session sent and received in the run
  std::vector<CutTransaction> transactions;  // the streams cut, session by session
};

// Refuses what cannot be judged: a fixed server and a case without a teardown block (every
// replay would find the run's leftovers). Fails with the one-line reason.
common::Status judge_refusal(const conctest::CaseFile& file, const ServerSource& servers);

// Runs and judges every permutation of file (see above), appending the transcript with the
// verdict lines to output and one judgement per permutation to judgements. The outcome is
// RUN_COMPLETE, RUN_NOT_SERIALIZABLE when any permutation is not serializable, RUN_INCOMPLETE
// when any step was given up, not run, skipped or ended by the server, or any judgement is
// incomplete (it wins over 4), or RUN_FAILED; the status fails exactly then, with the one-line
// reason: a server that could not be started or reached, an output that cannot be written, a
// refused case (judge_refusal), a replay that could not be set up. An undecided verdict at the
// replay limit leaves the outcome at 0.
conctest::RunResult run_and_judge_case(const conctest::CaseFile& file,
                                       const JudgedRunOptions& options, conctest::RunOutput& output,
                                       std::vector<PermutationJudgement>& judgements);

// The same, the transcript appended to a string.
conctest::RunResult run_and_judge_case(const conctest::CaseFile& file,
                                       const JudgedRunOptions& options, std::string& transcript,
                                       std::vector<PermutationJudgement>& judgements);

}  // namespace judge

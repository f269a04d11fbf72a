#pragma once
// The verdict's lines, as the transcript and standard error show them. Every line starts with
// "judge: "; a reply is shown line by line, indented, so that no line of it can pass for one of
// conctest's own.
//
//   judge: serializable, as t1 then check (not replayed: 1 aborted)
//   judge: NOT serializable: no serial order of t1, t2, check gives the replies seen
//   judge: the order that went furthest: t1 then t2, which differs at step t2_read: select ...
//   judge: reply seen:
//   judge:   balance
//   judge:   100
//   judge: reply in that order:
//   judge:   balance
//   judge:   110
//   judge: searched 3 orders, 5 transactions replayed
//   judge: undecided: no serial order found within 10000 orders tried (31415 transactions
//     replayed)
//   judge: undecided: the begin of s1 was refused: ERROR: ...
//   judge: note: the server's rollback did not undo transaction t1

#include <string>
#include <vector>

#include "conctest/case_file.h"
#include "judge/judged_run.h"

namespace judge {

// The names of the committed transactions, session by session: the session's name, with "#N"
// (N counting its committed transactions from 1) for a session with more than one.
std::vector<NamedTransaction> committed_transaction_names(
    const conctest::CaseFile& file, const std::vector<CutTransaction>& transactions);

// The lines of judgement's verdict, from its verdict, counts, order, difference, replay count and
// undecided reason, then one line per note; names are committed_transaction_names of its
// transactions.
std::vector<std::string> verdict_lines(const PermutationJudgement& judgement,
                                       const std::vector<NamedTransaction>& names);

}  // namespace judge

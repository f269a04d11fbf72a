// The verdict's lines: the names of transactions, each verdict's wording, a reply shown line by
// line, and the counts of what was not replayed.

#include "judge/verdict_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace judge {

namespace {

// The position in this list is the session number that transaction() takes: 0 is t1, 1 is t2, 2 is
// check.
conctest::CaseFile three_sessions() {
  conctest::CaseFile file;
  for (const char* name : {"t1", "t2", "check"}) file.sessions.push_back({name, 0, {}, {}});
  return file;
}

// number stays 0 for a transaction that did not commit; committed ones are given 1, 2... within
// their session.
CutTransaction transaction(size_t session, TransactionEnd end, size_t number = 0) {
  CutTransaction t;
  t.session = session;
  t.end = end;
  t.committed_number = number;
  return t;
}

TEST(VerdictTextTest, NamesASessionsTransactionsByNumberOnlyWhenItHasSeveral) {
  // t1 also has an aborted transaction, which must neither earn it a "#1" nor get a name. It still
  // takes position 1 in the list, so t2's first commit is expected at 2: the index counts all
  // transactions, not just the committed ones.
  std::vector<CutTransaction> transactions = {
      transaction(0, TransactionEnd::COMMITTED, 1), transaction(0, TransactionEnd::ABORTED),
      transaction(1, TransactionEnd::COMMITTED, 1), transaction(1, TransactionEnd::COMMITTED, 2),
      transaction(2, TransactionEnd::COMMITTED, 1)};
  std::vector<NamedTransaction> names = committed_transaction_names(three_sessions(), transactions);
  std::vector<std::string> shown;
  for (const NamedTransaction& n : names) {
    // Name and index are joined so that one comparison checks both, and their order too.
    shown.push_back(n.name + "@" + std::to_string(n.transaction));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"t1@0", "t2#1@2", "t2#2@3", "check@4"}));
}

TEST(VerdictTextTest, EachVerdictsLines) {
  std::vector<NamedTransaction> names = {{"t1", 0, 0}, {"t2", 1, 1}, {"check", 2, 2}};
  PermutationJudgement serializable;
  serializable.verdict = Verdict::SERIALIZABLE;
  // The order differs from that of names, so the line can only come out right if it follows order.
  serializable.order = {names[1], names[0], names[2]};
  EXPECT_EQ(verdict_lines(serializable, names),
            (std::vector<std::string>{"judge: serializable, as t2 then t1 then check"}));

  // Only counts above zero are expected in the parentheses: rolled_back is still 0 here and goes
  // unmentioned.
  serializable.counts.aborted = 1;
  serializable.counts.unfinished = 2;
  EXPECT_EQ(verdict_lines(serializable, names),
            (std::vector<std::string>{"judge: serializable, as t2 then t1 then check (not "
                                      "replayed: 1 aborted, 2 given up or unfinished)"}));

  // A decided verdict says how much of the search it took; an undecided one (below) does not.
  serializable.orders = 1;
  // One order against three transactions shows the singular and the plural in the same line. The
  // counts set above still apply, so only the last line is compared.
  serializable.replayed = 3;
  EXPECT_EQ(verdict_lines(serializable, names).back(),
            "judge: searched 1 order, 3 transactions replayed");
  serializable.orders = 0;

  // With nothing committed there is no order to name, and the wording changes from "as ..." to a
  // reason after a colon.
  PermutationJudgement nothing;
  nothing.verdict = Verdict::SERIALIZABLE;
  nothing.counts.rolled_back = 1;
  EXPECT_EQ(verdict_lines(nothing, {}),
            (std::vector<std::string>{
                "judge: serializable: no transaction committed (not replayed: 1 rolled back)"}));

  PermutationJudgement undecided;
  undecided.verdict = Verdict::UNDECIDED;
  undecided.undecided_reason =
      "no serial order found within 10000 orders tried (31415 transactions replayed)";
  // Both numbers are set, yet one line is expected: the reason already carries them, and no
  // "searched" line may follow.
  undecided.orders = 10000;
  undecided.replayed = 31415;
  EXPECT_EQ(verdict_lines(undecided, names),
            (std::vector<std::string>{"judge: undecided: no serial order found within 10000 orders "
                                      "tried (31415 transactions replayed)"}));

  PermutationJudgement not_serializable;
  not_serializable.verdict = Verdict::NOT_SERIALIZABLE;
  // Two of the three names: the first line must list all of names, the second just the order
  // reached.
  not_serializable.order = {names[0], names[1]};
  // The statement's line feed and indent are expected as a single space, which keeps it on one
  // line. The reply seen ends in a line feed and the other does not, so only the second gets the
  // "no line end" mark.
  not_serializable.difference = JudgedDifference{
      "t2", "step t2_read", "t2_read", "select balance\n  from account;", "balance\n100\n",
      true, "balance\n110"};
  EXPECT_EQ(verdict_lines(not_serializable, names),
            (std::vector<std::string>{
                "judge: NOT serializable: no serial order of t1, t2, check gives the replies seen",
                "judge: the order that went furthest: t1 then t2, which differs at step t2_read: "
                "select balance from account;",
                "judge: reply seen:", "judge:   balance", "judge:   100",
                "judge: reply in that order:", "judge:   balance", "judge:   110",
                "judge:   \\ no line end"}));

  // Without an answer, in_order holds the reason instead of a reply, and is expected on the
  // heading's own line.
  not_serializable.difference->answered = false;
  not_serializable.difference->in_order = "no reply within 2000 ms";
  not_serializable.difference->seen = "";
  std::vector<std::string> lines = verdict_lines(not_serializable, names);
  // An assertion, since the indexing below needs all five lines: verdict, order, heading,
  // "(nothing)" and the missing reply.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "judge:   (nothing)");
  EXPECT_EQ(lines[4], "judge: no reply in that order: no reply within 2000 ms");

  // Under --strict, with notes.
  PermutationJudgement strict;
  strict.verdict = Verdict::SERIALIZABLE;
  strict.strict = true;
  strict.order = {names[0], names[2]};
  strict.notes = {"the server's rollback did not undo transaction t2"};
  EXPECT_EQ(
      verdict_lines(strict, names),
      (std::vector<std::string>{"judge: strictly serializable, as t1 then check",
                                "judge: note: the server's rollback did not undo transaction t2"}));
  // The same object goes on with strict still set; its note is cleared below, or it would add a
  // line.
  strict.verdict = Verdict::NOT_SERIALIZABLE;
  // later is the transaction that began after earlier had committed; the order set here puts them
  // the wrong way round.
  strict.later = "check";
  strict.earlier = "t1";
  strict.order = {names[2], names[0]};
  strict.notes.clear();
  strict.counts.aborted = 1;
  EXPECT_EQ(verdict_lines(strict, names),
            (std::vector<std::string>{
                "judge: NOT strictly serializable: the serial order check then t1 puts check "
                "before t1, which committed before check began (not replayed: 1 aborted)"}));
}

}  // namespace

}  // namespace judge

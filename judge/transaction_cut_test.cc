// The transaction cutting as a table of statement streams, each with the transactions it must
// give, written as text; and the role of a statement by its first words.

#include "judge/transaction_cut.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "judge/reply_compare.h"

namespace judge {

namespace {

// A statement of a stream: its SQL and its reply; NO_REPLY for one that got none.
constexpr const char* NO_REPLY = nullptr;
// Members are given by position in the table, so their order matters; label comes last so that
// most rows can leave it out.
struct Sent {
  std::string sql;
  // A null pointer (NO_REPLY) differs from "", which would be an empty reply that did arrive.
  const char* reply;
  std::string label = "step s";
};

// One row of the table: the streams to cut, the error prefixes to cut them with, and the
// transactions that must come out, in order.
struct CutCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  // The position in this list is the session number in expected. An empty session gives no
  // transaction but still takes its number, so the one after it keeps its place.
  std::vector<std::vector<Sent>> sessions;
  // Each transaction as "S: I I I END #N": its session, its statements' indexes in the session's
  // stream, how it ended, and for a committed one its number among its session's committed ones.
  std::vector<std::string> expected;
  // Rows that leave this out use the defaults. The row that sets FAIL and OOPS replaces them, so
  // there a reply starting with ERROR commits.
  std::vector<std::string> error_prefixes = default_error_prefixes();
};

// Lets GoogleTest print a failing parameter by its name. It has to be in the namespace of CutCase
// to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const CutCase& c) { return out << c.name; }

// Builds the streams directly, without take_reply, so reply_kept stays true and the event counts
// stay 0 whatever the reply's length.
std::vector<SessionStream> streams_of(const CutCase& c) {
  std::vector<SessionStream> streams;
  for (const std::vector<Sent>& session : c.sessions) {
    SessionStream stream;
    for (const Sent& sent : session) {
      // The null check is made for both fields: it sets answered, and it keeps a null pointer from
      // reaching std::string, which must not be built from one.
      stream.push_back({.label = sent.label,
                        .sql = sent.sql,
                        .answered = sent.reply != NO_REPLY,
                        .reply = sent.reply != NO_REPLY ? sent.reply : ""});
    }
    streams.push_back(stream);
  }
  return streams;
}

// Writes a transaction in the form the table expects. Session 0 with statements 0, 1 and 2, opened
// by begin and committed first, gives "0: 0 1 2 committed #1 (explicit)".
std::string describe(const CutTransaction& t) {
  // Indexed by the value of TransactionEnd, so the texts must stay in the order of its
  // enumerators; a new or moved one needs the same change here.
  static const char* const ENDS[] = {"committed", "aborted", "rolled back", "unfinished"};
  std::string text = std::to_string(t.session);
  text += ':';
  for (size_t index : t.statements) text.append(" ").append(std::to_string(index));
  text.append(" ").append(ENDS[static_cast<int>(t.end)]);
  // The number is 0 for a transaction that did not commit, and is then left out.
  if (t.committed_number > 0) text.append(" #").append(std::to_string(t.committed_number));
  if (t.explicit_block) text += " (explicit)";
  return text;
}

// Each row traces one rule of the cut. In the row with a failed insert followed by `end`, the
// error is remembered but the last reply is OK, so all four statements are one committed
// transaction. When a begin itself is answered with an error, no block opens: it is aborted alone,
// and the select after it commits as #1.
const CutCase CUT_CASES[] = {
    {"AutocommitStatementsAreTransactionsOfTheirOwn",
     {{{"select balance from account", "balance\n100\n"}, {"insert into t values (1)", "OK\n"}}},
     {"0: 0 committed #1", "0: 1 committed #2"}},
    {"AnAutocommitErrorIsAborted",
     {{{"select * from missing", "ERROR: no such table: missing\n"}, {"select 1", "1\n1\n"}}},
     {"0: 0 aborted", "0: 1 committed #1"}},
    {"BeginToCommitIsOneTransaction",
     {{{"begin", "OK\n"},
       {"select n from c", "n\n0\n"},
       {"update c set n = 1", "OK\n"},
       {"commit", "OK\n"}}},
     {"0: 0 1 2 3 committed #1 (explicit)"}},
    {"ACommitAnsweredAnErrorIsAborted",
     {{{"begin", "OK\n"},
       {"update c set n = 1", "ABORTED: transaction rolled back: ...\n"},
       {"commit", "ERROR: the transaction was aborted and has been rolled back\n"},
       {"select n from c", "n\n0\n"}}},
     {"0: 0 1 2 aborted (explicit)", "0: 3 committed #1"}},
    {"AnErrorThenRollbackIsAborted",
     {{{"begin", "OK\n"},
       {"update c set n = 1", "ERROR: could not serialize access\n"},
       {"rollback", "OK\n"}}},
     {"0: 0 1 2 aborted (explicit)"}},
    {"ARollbackWithoutAnErrorIsRolledBack",
     {{{"begin", "OK\n"}, {"update c set n = 1", "OK\n"}, {"abort", "OK\n"}}},
     {"0: 0 1 2 rolled back (explicit)"}},
    {"ACommitAnsweredOkCommitsAfterAnErrorItKeptGoingThrough",
     {{{"begin", "OK\n"},
       {"insert into t values (1)", "ERROR: UNIQUE constraint failed: t.a\n"},
       {"insert into t values (2)", "OK\n"},
       {"end", "OK\n"}}},
     {"0: 0 1 2 3 committed #1 (explicit)"}},
    {"RollbackToASavepointEndsNothing",
     {{{"BEGIN", "OK\n"},
       {"savepoint a", "OK\n"},
       {"ROLLBACK TO SAVEPOINT a", "OK\n"},
       {"rollback transaction to a", "OK\n"},
       {"COMMIT", "OK\n"}}},
     {"0: 0 1 2 3 4 committed #1 (explicit)"}},
    {"BeginsInAnyCaseAndWithCommentsBefore",
     {{{"/* first */ Start  Transaction isolation level serializable", "OK\n"},
       {"commit", "OK\n"},
       {"-- a comment\nbegin isolation level repeatable read", "OK\n"},
       {"commit work", "OK\n"},
       {"BEGIN;", "OK\n"},
       {"end;", "OK\n"}}},
     {"0: 0 1 committed #1 (explicit)", "0: 2 3 committed #2 (explicit)",
      "0: 4 5 committed #3 (explicit)"}},
    {"WordsThatOnlyStartLikeAKeywordAreStatements",
     {{{"beginning()", "1\n"}, {"start", "OK\n"}, {"commits", "OK\n"}, {"ended", "OK\n"}}},
     {"0: 0 committed #1", "0: 1 committed #2", "0: 2 committed #3", "0: 3 committed #4"}},
    {"ABeginAnsweredAnErrorOpensNothing",
     {{{"begin", "ERROR: cannot start a transaction within a transaction\n"},
       {"select 1", "1\n1\n"}}},
     {"0: 0 aborted", "0: 1 committed #1"}},
    {"ABeginInsideATransactionIsAStatementOfIt",
     {{{"begin", "OK\n"}, {"begin", "OK\n"}, {"commit", "OK\n"}, {"commit", "OK\n"}}},
     {"0: 0 1 2 committed #1 (explicit)", "0: 3 committed #2"}},
    {"ASessionSetupThatBeginsATransactionOpensItForTheSteps",
     {{{"begin isolation level serializable", "OK\n", "session t1 setup"},
       {"select n from c", "n\n0\n", "step t1_read"},
       {"update c set n = 1", "OK\n", "step t1_write"},
       {"commit", "OK\n", "step t1_commit"},
       {"rollback", "ERROR: cannot rollback - no transaction is active\n", "session t1 teardown"}}},
     {"0: 0 1 2 3 committed #1 (explicit)", "0: 4 aborted"}},
    {"ASessionSetupTransactionEndedByTheSessionTeardown",
     {{{"begin", "OK\n", "session t1 setup"},
       {"select n from c", "n\n0\n", "step t1_read"},
       {"rollback", "OK\n", "session t1 teardown"}}},
     {"0: 0 1 2 rolled back (explicit)"}},
    {"AStatementWithoutAReplyLeavesItsTransactionUnfinished",
     {{{"begin", "OK\n"}, {"update c set n = 1", NO_REPLY}, {"commit", "OK\n"}}},
     {"0: 0 1 unfinished (explicit)"}},
    {"AnAutocommitStatementWithoutAReplyIsUnfinished",
     {{{"update c set n = 1", NO_REPLY}}},
     {"0: 0 unfinished"}},
    {"ATransactionOpenAtTheEndIsUnfinished",
     {{{"begin", "OK\n"}, {"select 1", "1\n1\n"}}},
     {"0: 0 1 unfinished (explicit)"}},
    {"SessionsAreCutOneByOneAndNumberedEachOnItsOwn",
     {{{"select 1", "1\n1\n"}, {"select 2", "2\n2\n"}},
      {},
      {{"begin", "OK\n"}, {"commit", "OK\n"}, {"select 3", "3\n3\n"}}},
     {"0: 0 committed #1", "0: 1 committed #2", "2: 0 1 committed #1 (explicit)",
      "2: 2 committed #2"}},
    {"TheErrorPrefixesGiven",
     {{{"select 1", "FAIL 42\n"}, {"select 2", "ERROR is fine here\n"}}},
     {"0: 0 aborted", "0: 1 committed #1"},
     {"FAIL", "OOPS"}},
};

// Carries one row of CUT_CASES to each test; it needs no set-up because cutting depends only on
// its arguments.
class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, GivesItsTransactions) {
  const CutCase& c = GetParam();
  std::vector<CutTransaction> cut = cut_transactions(streams_of(c), c.error_prefixes);
  std::vector<std::string> described;
  for (const CutTransaction& t : cut) described.push_back(describe(t));
  // Compares the whole list, so a missing, extra or misplaced transaction fails as well as a wrong
  // end, and the texts show up in the failure message.
  EXPECT_EQ(described, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, CutTest, ::testing::ValuesIn(CUT_CASES),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                           // Replaces GoogleTest's numeric suffix with the row's name, so that a
                           // single row can be run by a filter.
                           return std::string(info.param.name);
                         });

// Five statements give four transactions: `select 1` commits, `select x` aborts, begin with
// rollback is rolled back, and the last begin is still open when the stream ends.
TEST(CountTransactionsTest, CountsEachEnd) {
  std::vector<SessionStream> streams(1);
  for (auto [sql, reply] :
       std::vector<std::pair<std::string, std::string>>{{"select 1", "1\n"},
                                                        {"select x", "ERROR: no x\n"},
                                                        {"begin", "OK\n"},
                                                        {"rollback", "OK\n"},
                                                        {"begin", "OK\n"}}) {
    streams[0].push_back({.label = "step s", .sql = sql, .answered = true, .reply = reply});
  }
  // Only ERROR is passed as a prefix, which is enough for the one failing reply above.
  TransactionCounts counts = count_transactions(cut_transactions(streams, {"ERROR"}));
  EXPECT_EQ(counts.committed, 1u);
  EXPECT_EQ(counts.aborted, 1u);
  EXPECT_EQ(counts.rolled_back, 1u);
  EXPECT_EQ(counts.unfinished, 1u);
}

// as_lines is the answer expected when line order is ignored, ordered the one when it counts. In
// the row with a, a, b against a, b, b both sides have three lines and the same distinct ones, but
// the counts differ, so both answers are false.
TEST(ReplyCompareTest, LinesInAnyOrderUnlessOrdered) {
  struct Row {
    const char* seen;
    const char* replayed;
    bool as_lines;
    bool ordered;
  };
  const Row rows[] = {
      {"a\nb\n", "a\nb\n", true, true},
      {"name\nalice\nbob\n", "name\nbob\nalice\n", true, false},
      {"a\na\nb\n", "a\nb\nb\n", false, false},  // a multiset: how often a line comes counts
      {"a\nb", "b\na\n", true, false},           // a last line without its line feed is a line
      {"OK\n", "ERROR: x\n", false, false},
      {"", "\n", false, false},
      {"", "", true, true},
  };
  for (const Row& row : rows) {
    // Each pair is compared in both modes, so a row such as alice and bob swapped must be equal in
    // the first and different in the second.
    EXPECT_EQ(same_reply(row.seen, row.replayed, false), row.as_lines) << row.seen;
    EXPECT_EQ(same_reply(row.seen, row.replayed, true), row.ordered) << row.seen;
  }
}

// Matching is by the start of the reply and is case-sensitive. Prefixes passed in stand alone:
// with only E4 given, a reply that starts with ERROR is no error.
TEST(ReplyCompareTest, ErrorsByPrefix) {
  EXPECT_TRUE(is_error_reply("ERROR: x\n", default_error_prefixes()));
  EXPECT_TRUE(is_error_reply("ABORTED: transaction rolled back\n", default_error_prefixes()));
  EXPECT_FALSE(is_error_reply("error: lower case\n", default_error_prefixes()));
  EXPECT_FALSE(is_error_reply("OK\n", default_error_prefixes()));
  // One matching prefix in the list is enough, and it may end inside a word: E4 matches E42.
  EXPECT_TRUE(is_error_reply("E42 failed\n", {"E4", "E5"}));
  EXPECT_FALSE(is_error_reply("ERROR: x\n", {"E4"}));
}

}  // namespace

}  // namespace judge

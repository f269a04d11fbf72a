// The search for a serial order on a fake replay: a tiny key-value store that runs "get K" and
// "set K V" one transaction after another, so that the tests say which orders exist and check
// which ones the search tried.

#include "judge/serial_search.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "judge/reply_compare.h"
#include "judge/testing/key_value_store.h"

namespace judge {

namespace {

// The replay target: the key-value store (judge/testing/key_value_store.h), a statement without a
// reply ("silent") answered with the reason "no reply within 2000 ms". It logs every statement sent
// as "SESSION:SQL", every final read as "final:SQL" and every reset as "reset".
class KeyValueReplay : public ReplayTarget {
 public:
  common::Status reset() override {
    log.push_back("reset");
    store.clear();
    if (fail_reset) return common::Status::failure("the server did not start");
    return common::Status();
  }

  common::Result<std::string> send(size_t session, const std::string& sql) override {
    log.push_back(std::to_string(session) + ":" + sql);
    return answer(sql);
  }

  common::Result<std::string> send_final(const std::string& sql) override {
    log.push_back("final:" + sql);
    return answer(sql);
  }

  std::vector<std::string> log;
  bool fail_reset = false;
  KeyValueStore store;

 private:
  common::Result<std::string> answer(const std::string& sql) {
    std::optional<std::string> reply = store.answer(sql);
    if (!reply) return common::Status::timed_out("no reply within 2000 ms");
    return *reply;
  }
};

// Each session's statements with the replies seen in the run.
using Session = std::vector<std::pair<std::string, std::string>>;

struct RecordedRun {
  std::vector<SessionStream> streams;
  std::vector<CutTransaction> transactions;
};

RecordedRun run_of(const std::vector<Session>& sessions) {
  RecordedRun run;
  for (const Session& session : sessions) {
    SessionStream stream;
    for (const auto& [sql, reply] : session) {
      stream.push_back({.label = "step " + sql, .sql = sql, .answered = true, .reply = reply});
    }
    run.streams.push_back(stream);
  }
  run.transactions = cut_transactions(run.streams, default_error_prefixes());
  return run;
}

// The order as session numbers of its transactions, e.g. "1 0 2".
std::string sessions_of(const RecordedRun& run, const std::vector<size_t>& order) {
  std::string text;
  for (size_t t : order) {
    if (!text.empty()) text += ' ';
    text += std::to_string(run.transactions[t].session);
  }
  return text;
}

TEST(SerialSearchTest, FindsTheOrderThatExists) {
  // Session 0 read the value session 1 wrote: only 1 then 0 gives the replies seen.
  RecordedRun run =
      run_of({{{"begin", "OK\n"}, {"get x", "x=2\n"}, {"commit", "OK\n"}}, {{"set x 2", "OK\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(outcome.result, SearchResult::FOUND);
  EXPECT_EQ(sessions_of(run, outcome.order), "1 0");
  EXPECT_FALSE(outcome.difference.has_value());
  // 0 first is cut at its read, inside its transaction: rolled back, 1 then 0 goes on without a
  // reset.
  EXPECT_EQ(outcome.replayed, 3);
  EXPECT_EQ(replay.log, (std::vector<std::string>{"reset", "0:begin", "0:get x", "0:rollback",
                                                  "1:set x 2", "0:begin", "0:get x", "0:commit"}));
}

TEST(SerialSearchTest, ResetsWhenTheUndoingRollbackFails) {
  RecordedRun run =
      run_of({{{"begin", "OK\n"}, {"get x", "x=2\n"}, {"commit", "OK\n"}}, {{"set x 2", "OK\n"}}});
  KeyValueReplay replay;
  replay.store.refuse_rollback = true;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(outcome.result, SearchResult::FOUND);
  EXPECT_EQ(replay.log,
            (std::vector<std::string>{"reset", "0:begin", "0:get x", "0:rollback", "reset",
                                      "1:set x 2", "0:begin", "0:get x", "0:commit"}));
}

TEST(SerialSearchTest, CutsABranchAtItsFirstDifference) {
  // A lost update: both read 0 and wrote; the check saw the second write. No order gives that.
  RecordedRun run =
      run_of({{{"begin", "OK\n"}, {"get x", "x=0\n"}, {"set x 1", "OK\n"}, {"commit", "OK\n"}},
              {{"begin", "OK\n"}, {"get x", "x=0\n"}, {"set x 2", "OK\n"}, {"commit", "OK\n"}},
              {{"get x", "x=2\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(outcome.result, SearchResult::NONE);
  // Each order is replayed up to its first reply that differs, and no statement after it is sent:
  // 0 1 (1's read sees 1, rolled back), 0 2 (the check sees 1, a reset), 1 0 (0's read sees 2,
  // rolled back), 1 2 0 (the check matches, 0's read sees 2, rolled back), 2 (the check sees 0).
  // A prefix that matched, or whose last try was rolled back, goes on without a reset.
  EXPECT_EQ(replay.log,
            (std::vector<std::string>{
                "reset",     "0:begin",    "0:get x",    "0:set x 1", "0:commit",   "1:begin",
                "1:get x",   "1:rollback", "2:get x",    "reset",     "1:begin",    "1:get x",
                "1:set x 2", "1:commit",   "0:begin",    "0:get x",   "0:rollback", "2:get x",
                "0:begin",   "0:get x",    "0:rollback", "reset",     "2:get x"}));
  EXPECT_EQ(outcome.replayed, 8);
  ASSERT_TRUE(outcome.difference.has_value());
  // The furthest: 1 then 2 then 0, which matched 5 statements before 0's read saw 2.
  EXPECT_EQ(sessions_of(run, outcome.order), "1 2 0");
  EXPECT_EQ(outcome.difference->transaction, outcome.order.back());
  EXPECT_EQ(outcome.difference->statement, 1u);
  EXPECT_EQ(outcome.difference->seen, "x=0\n");
  EXPECT_TRUE(outcome.difference->answered);
  EXPECT_EQ(outcome.difference->replayed, "x=2\n");
}

TEST(SerialSearchTest, KeepsEachSessionsOwnOrder) {
  // Session 0's second transaction saw session 1's write, its first did not: only 0#1 1 0#2.
  RecordedRun run = run_of({{{"get x", "x=0\n"}, {"get x", "x=5\n"}}, {{"set x 5", "OK\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(outcome.result, SearchResult::FOUND);
  ASSERT_EQ(outcome.order.size(), 3u);
  EXPECT_EQ(outcome.order, (std::vector<size_t>{0, 2, 1}));
}

TEST(SerialSearchTest, UndecidedAtTheReplayLimit) {
  // Four sessions whose orders all fail at the last transaction: the check saw a value none wrote.
  std::vector<Session> sessions;
  for (int s = 0; s < 4; ++s) sessions.push_back({{"set k" + std::to_string(s) + " 1", "OK\n"}});
  sessions.push_back({{"get x", "x=9\n"}});
  RecordedRun run = run_of(sessions);
  KeyValueReplay replay;
  SearchOptions options;
  options.replay_limit = 20;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, options);
  EXPECT_EQ(outcome.result, SearchResult::LIMIT_REACHED);
  EXPECT_EQ(outcome.orders, 20);
  EXPECT_GT(outcome.replayed, 20);
  // With the default limit the whole tree is searched and no order found. Wherever the check
  // comes it is cut at once: with k writers left there are f(k) = 1 + k f(k - 1) orders to try,
  // f(0) = 1, each counted once however often its prefix is replayed.
  KeyValueReplay again;
  SearchOutcome whole = search_serial_order(run.transactions, run.streams, again, {});
  EXPECT_EQ(whole.result, SearchResult::NONE);
  EXPECT_EQ(whole.orders, 1 + 4 * (1 + 3 * (1 + 2 * (1 + 1 * 1))));
  EXPECT_GT(whole.replayed, whole.orders);
}

TEST(SerialSearchTest, OneSessionIsOneOrderHoweverLong) {
  // 2,000 transactions of one session whose last reply differs: one order, tried once.
  Session session;
  for (int i = 0; i < 2000; ++i) session.push_back({"set x " + std::to_string(i), "OK\n"});
  session.push_back({"get x", "x=0\n"});
  RecordedRun run = run_of({session});
  KeyValueReplay replay;
  SearchOptions options;
  options.replay_limit = 1;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, options);
  EXPECT_EQ(outcome.result, SearchResult::NONE);
  EXPECT_EQ(outcome.orders, 1);
  EXPECT_EQ(outcome.replayed, 2001);
}

TEST(SerialSearchTest, RepliesAsLinesOrBytes) {
  RecordedRun run = run_of({{{"rows", "name\nbob\nalice\n"}}});  // the rows in another order
  KeyValueReplay replay;
  EXPECT_EQ(search_serial_order(run.transactions, run.streams, replay, {}).result,
            SearchResult::FOUND);
  SearchOptions ordered;
  ordered.ordered = true;
  EXPECT_EQ(search_serial_order(run.transactions, run.streams, replay, ordered).result,
            SearchResult::NONE);
}

TEST(SerialSearchTest, OnlyCommittedTransactionsAreReplayed) {
  RecordedRun run = run_of({{{"begin", "OK\n"}, {"set x 7", "OK\n"}, {"rollback", "OK\n"}},
                            {{"set y 1", "ERROR: no\n"}},
                            {{"get x", "x=0\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(outcome.result, SearchResult::FOUND);
  EXPECT_EQ(replay.log, (std::vector<std::string>{"reset", "2:get x"}));
}

TEST(SerialSearchTest, NothingCommittedNeedsNoReplay) {
  RecordedRun run = run_of({{{"begin", "OK\n"}, {"rollback", "OK\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  EXPECT_EQ(outcome.result, SearchResult::FOUND);
  EXPECT_TRUE(outcome.order.empty());
  EXPECT_TRUE(replay.log.empty());
}

TEST(SerialSearchTest, AReplayWithoutAReplyEndsTheSearchAfterOneGiveUp) {
  // Session 1 first would match, but the first order's statement without a reply decides nothing.
  RecordedRun run = run_of({{{"silent", "OK\n"}}, {{"set x 1", "OK\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  EXPECT_EQ(outcome.result, SearchResult::NO_REPLY);
  EXPECT_EQ(outcome.error, "no reply to silent within 2000 ms");
  EXPECT_EQ(replay.log, (std::vector<std::string>{"reset", "0:silent"}));
}

TEST(SerialSearchTest, FinalReadsAreComparedAfterEveryCompleteOrder) {
  // Two blind writes: every reply is OK in either order; the final read says 1 wrote last.
  RecordedRun run = run_of({{{"set x 1", "OK\n"}}, {{"set x 2", "OK\n"}}});
  KeyValueReplay replay;
  SearchOptions options;
  options.final_reads = {{"get x", "x=1\n"}};
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, options);
  ASSERT_EQ(outcome.result, SearchResult::FOUND);
  EXPECT_EQ(sessions_of(run, outcome.order), "1 0");
  EXPECT_EQ(replay.log,
            (std::vector<std::string>{"reset", "0:set x 1", "1:set x 2", "final:get x", "reset",
                                      "1:set x 2", "0:set x 1", "final:get x"}));
  // A final state that no order gives: not serializable, the final read the difference.
  options.final_reads = {{"get x", "x=3\n"}};
  KeyValueReplay again;
  SearchOutcome none = search_serial_order(run.transactions, run.streams, again, options);
  ASSERT_EQ(none.result, SearchResult::NONE);
  ASSERT_TRUE(none.difference.has_value());
  EXPECT_TRUE(none.difference->final_read);
  EXPECT_EQ(none.difference->statement, 0u);
  EXPECT_EQ(none.difference->seen, "x=3\n");
  EXPECT_EQ(none.difference->replayed, "x=2\n");  // 0 then 1, the first that went as far
}

TEST(SerialSearchTest, RepliesToAnOrderByQueryAreComparedInOrder) {
  // The fake answers every "rows..." statement alice, bob; the run saw bob, alice.
  RecordedRun unordered = run_of({{{"rows", "name\nbob\nalice\n"}}});
  RecordedRun ordered = run_of({{{"rows order by name", "name\nbob\nalice\n"}}});
  KeyValueReplay replay;
  EXPECT_EQ(search_serial_order(unordered.transactions, unordered.streams, replay, {}).result,
            SearchResult::FOUND);
  EXPECT_EQ(search_serial_order(ordered.transactions, ordered.streams, replay, {}).result,
            SearchResult::NONE);
}

TEST(SerialSearchTest, ARollbackThatUndoesNothingIsTrustedUnlessTold) {
  // Session 0 wrote x, then read y = 1 that session 1 wrote later; session 1 read x = 1 before.
  // No serial order gives that, but when session 0's cut transaction is "rolled back" by a
  // rollback that undoes nothing, session 1 reads the x it left and the search finds one.
  RecordedRun run =
      run_of({{{"begin", "OK\n"}, {"set x 1", "OK\n"}, {"get y", "y=1\n"}, {"commit", "OK\n"}},
              {{"get x", "x=1\n"}, {"set y 1", "OK\n"}}});
  KeyValueReplay replay;
  replay.store.ignore_rollback = true;
  SearchOutcome trusted = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(trusted.result, SearchResult::FOUND);
  EXPECT_EQ(sessions_of(run, trusted.order), "1 1 0");
  EXPECT_EQ(trusted.undone, (std::vector<size_t>{0}));
  EXPECT_EQ(trusted.undone_under_found, (std::vector<size_t>{0, 0}));
  SearchOptions by_reset;
  by_reset.undo_by_rollback = false;
  KeyValueReplay again;
  again.store.ignore_rollback = true;
  SearchOutcome reset = search_serial_order(run.transactions, run.streams, again, by_reset);
  EXPECT_EQ(reset.result, SearchResult::NONE);
  EXPECT_TRUE(reset.undone.empty());
  // One order only: replayed once from a reset, cut where it differs.
  SearchOptions one;
  one.only_order = trusted.order;
  one.undo_by_rollback = false;
  KeyValueReplay third;
  third.store.ignore_rollback = true;
  SearchOutcome confirmed = search_serial_order(run.transactions, run.streams, third, one);
  EXPECT_EQ(confirmed.result, SearchResult::NONE);
  EXPECT_EQ(third.log, (std::vector<std::string>{"reset", "1:get x"}));
}

TEST(SerialSearchTest, StrictOrdersKeepTheRunsRealTime) {
  // Session 0 set x and had its reply (event 2) before session 1 sent its read (event 3), which
  // saw x unset: only 1 then 0 gives that, and real time forbids it.
  RecordedRun run = run_of({{{"set x 1", "OK\n"}}, {{"get x", "x=0\n"}}});
  run.streams[0][0].sent_at = 1;
  run.streams[0][0].replied_at = 2;
  run.streams[1][0].sent_at = 3;
  run.streams[1][0].replied_at = 4;
  KeyValueReplay replay;
  SearchOutcome plain = search_serial_order(run.transactions, run.streams, replay, {});
  ASSERT_EQ(plain.result, SearchResult::FOUND);
  EXPECT_EQ(sessions_of(run, plain.order), "1 0");
  SearchOptions strict;
  strict.strict = true;
  KeyValueReplay again;
  SearchOutcome real_time = search_serial_order(run.transactions, run.streams, again, strict);
  EXPECT_EQ(real_time.result, SearchResult::NONE);
  EXPECT_EQ(again.log, (std::vector<std::string>{"reset", "0:set x 1", "1:get x"}));
  // Had the read begun before the write's reply, both orders would be allowed.
  run.streams[1][0].sent_at = 1;
  KeyValueReplay third;
  EXPECT_EQ(search_serial_order(run.transactions, run.streams, third, strict).result,
            SearchResult::FOUND);
}

TEST(SerialSearchTest, ATargetThatCannotResetEndsTheSearch) {
  RecordedRun run = run_of({{{"get x", "x=0\n"}}});
  KeyValueReplay replay;
  replay.fail_reset = true;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  EXPECT_EQ(outcome.result, SearchResult::TARGET_FAILED);
  EXPECT_EQ(outcome.error, "the server did not start");
}

TEST(SerialSearchTest, APrefixWhoseRepliesChangeOnItsReplayIsCut) {
  // The clock's first reply was 1; replayed again after a reset it says 2 or more, so every
  // order that needs the prefix replayed again is cut there, and none is found.
  RecordedRun run = run_of({{{"tick", "1\n"}}, {{"get x", "x=1\n"}}, {{"get y", "y=0\n"}}});
  KeyValueReplay replay;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, {});
  EXPECT_EQ(outcome.result, SearchResult::NONE);
}

TEST(SerialSearchTest, AStopRequestEndsTheSearchBeforeItsNextTransaction) {
  RecordedRun run = run_of({{{"get x", "x=1\n"}}, {{"set x 1", "OK\n"}}});
  KeyValueReplay replay;
  volatile std::sig_atomic_t stop = 1;
  SearchOptions options;
  options.stop = &stop;
  SearchOutcome outcome = search_serial_order(run.transactions, run.streams, replay, options);
  EXPECT_EQ(outcome.result, SearchResult::INTERRUPTED);
  EXPECT_EQ(outcome.replayed, 0);
  EXPECT_EQ(replay.log, (std::vector<std::string>{"reset"}));
}

}  // namespace

}  // namespace judge

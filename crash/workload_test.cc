// The workload's draws: the same seed gives the same statements and kill times, another seed
// others; every operation's statements have the shape its check relies on.
#include "crash/workload.h"

#include <gtest/gtest.h>

#include <set>

namespace crash {
namespace {

// Starts from a fresh generator and fresh counters on each call, as client's run in cycle 1 would,
// so equal arguments must give equal lists.
std::vector<std::string> statements_of(uint64_t seed, int client, int operations) {
  std::mt19937_64 random = random_for(seed, stream_of(1, client));
  IdCounters ids;
  ids.base = CYCLE_IDS + client * CLIENT_IDS;
  std::vector<std::string> all;
  for (int i = 0; i < operations; ++i) {
    Operation operation = next_operation(random, client, ids);
    all.insert(all.end(), operation.statements.begin(), operation.statements.end());
  }
  return all;
}

TEST(Workload, SameSeedSameStatements) {
  EXPECT_EQ(statements_of(5, 0, 200), statements_of(5, 0, 200));
  // Both seeds share the client and the id base, so a difference can only come from the draws.
  EXPECT_NE(statements_of(5, 0, 200), statements_of(6, 0, 200));
  EXPECT_NE(statements_of(5, 0, 200), statements_of(5, 1, 200));
}

TEST(Workload, SameSeedSameKillTimes) {
  std::set<int64_t> seen;
  for (int64_t cycle = 1; cycle <= 50; ++cycle) {
    int64_t ms = draw_kill_ms(9, cycle, 50, 500);
    EXPECT_EQ(ms, draw_kill_ms(9, cycle, 50, 500));
    EXPECT_GE(ms, 50);
    EXPECT_LE(ms, 500);
    seen.insert(ms);
  }
  // 50 draws from 451 possible values seldom repeat, so 30 or fewer distinct times would mean that
  // cycles hardly vary the draw.
  EXPECT_GT(seen.size(), 30u);
  EXPECT_EQ(draw_kill_ms(9, 1, 7, 7), 7);
}

TEST(Workload, OperationsHaveTheirShapes) {
  std::mt19937_64 random = random_for(1, stream_of(3, 2));
  IdCounters ids;
  ids.base = 3 * CYCLE_IDS + 2 * CLIENT_IDS;
  std::set<int64_t> used;
  // Indexed by the numeric value of OperationKind, so the size must match the number of kinds.
  int kinds[4] = {0, 0, 0, 0};
  for (int i = 0; i < 400; ++i) {
    Operation operation = next_operation(random, 2, ids);
    ++kinds[static_cast<int>(operation.kind)];
    const std::vector<std::string>& s = operation.statements;
    switch (operation.kind) {
      case OperationKind::LOG_INSERT:
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0],
                  "insert into conctest_log values (" + std::to_string(operation.id) + ", 2)");
        // second is false when the set already holds the id, which makes a repeated log id fail.
        EXPECT_TRUE(used.insert(operation.id).second);
        break;
      case OperationKind::GROUP_INSERT:
        ASSERT_GE(operation.row_ids.size(), 2u);
        ASSERT_LE(operation.row_ids.size(), 4u);
        // The two extra statements are begin and commit around one insert per row.
        ASSERT_EQ(s.size(), operation.row_ids.size() + 2);
        EXPECT_EQ(s.front(), "begin");
        EXPECT_EQ(s.back(), "commit");
        break;
      case OperationKind::TRANSFER:
        ASSERT_EQ(s.size(), 5u);
        EXPECT_NE(operation.source, operation.destination);
        EXPECT_GE(operation.source, 1);
        EXPECT_LE(operation.destination, ACCOUNTS);
        // s[0] is the begin and s[1] the transfer's own row, so the debit comes third.
        EXPECT_EQ(s[2], "update conctest_account set balance = balance - " +
                            std::to_string(operation.amount) +
                            " where id = " + std::to_string(operation.source));
        break;
      case OperationKind::COUNTER:
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[1], "update conctest_counter set value = value + 1 where client = 2");
        break;
    }
    // Counter steps have id 0 and pass by way of base + 1; the other kinds must have an id above
    // the base.
    EXPECT_GT(operation.id == 0 ? ids.base + 1 : operation.id, ids.base);
  }
  // About 160 log inserts and 80 of each other kind are expected in 400 operations, so 40 leaves a
  // wide margin.
  for (int count : kinds) EXPECT_GT(count, 40);
  EXPECT_LT(ids.log, CLIENT_IDS);
}

}  // namespace
}  // namespace crash

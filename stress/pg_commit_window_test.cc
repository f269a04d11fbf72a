// fits_pg_commit_window on the cycle that PostgreSQL's serializable level was seen to commit (a
// run's three transactions, cut down), beside the same cycle with commits apart and beside other
// anomalies, which it must never excuse.

#include "stress/testing/pg_commit_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stress/testing/op_spec.h"

namespace stress {

namespace {

using test_histories::A;
using test_histories::add_spec_transaction;
using test_histories::OpSpec;
using test_histories::R;

struct TxnSpec {
  int64_t id;
  Outcome outcome;
  std::vector<OpSpec> ops;
  int64_t commit_sent_us;
  int64_t commit_replied_us;
};

History make_history(const std::vector<TxnSpec>& specs) {
  History history;
  for (const TxnSpec& spec : specs) {
    Transaction txn;
    txn.id = spec.id;
    txn.outcome = spec.outcome;
    const bool committed = spec.outcome == Outcome::COMMITTED;
    txn.steps.push_back(
        {committed ? "commit" : "rollback", "OK\n", spec.commit_sent_us, spec.commit_replied_us});
    txn.begin_us = spec.commit_sent_us - 100;
    txn.end_us = spec.commit_replied_us;
    add_spec_transaction(history, txn, spec.ops);
  }
  return history;
}

constexpr Outcome C = Outcome::COMMITTED;
constexpr Outcome X = Outcome::ABORTED;

// P appends to key 17 and misses O's append to key 19; O appends to keys 19 and 20; the reader
// sees O's append to key 20 and misses P's to key 17; a later reader shows the keys' orders.
// G2-item: P -rw(k19)-> O -wr(k20)-> reader -rw(k17)-> P, P between the reader and O.
std::vector<TxnSpec> race(int64_t p_sent, int64_t p_replied, int64_t o_sent, int64_t o_replied) {
  return {{1, C, {A(17, 1316), R(19, {})}, p_sent, p_replied},
          {2, C, {A(19, 1319), A(20, 1322)}, o_sent, o_replied},
          {3, C, {R(20, {1322}), R(17, {})}, 2000, 2100},
          {4, C, {R(17, {1316}), R(19, {1319}), R(20, {1322})}, 3000, 3100}};
}

struct Case {
  const char* name;
  std::vector<TxnSpec> history;
  const char* anomaly_class;
  bool fits;
};

TEST(PgCommitWindow, ExcusesOnlyTheCycleWhosePivotCommittedWhileItsSuccessorDid) {
  const std::vector<Case> cases = {
      // The run's figures: the pivot's commit went out and came back inside the other's.
      {"commits overlapping", race(760, 861, 689, 1047), "G2-item", true},
      {"the pivot's commit inside the other's", race(700, 800, 600, 900), "G2-item", true},
      {"the successor answered before the pivot's commit", race(760, 861, 600, 700), "G2-item",
       false},
      {"the pivot answered before the successor's commit", race(600, 700, 760, 861), "G2-item",
       false},
      {"commits at the same instants but apart", race(600, 700, 700, 800), "G2-item", false},
      // The reader appends after O's append to key 20 rather than reading it.
      {"the reader overwrote O's write",
       {{1, C, {A(17, 1316), R(19, {})}, 760, 861},
        {2, C, {A(19, 1319), A(20, 1322)}, 689, 1047},
        {3, C, {A(20, 1393), R(17, {})}, 2000, 2100},
        {4, C, {R(17, {1316}), R(19, {1319}), R(20, {1322, 1393})}, 3000, 3100}},
       "G2-item",
       true},
      {"the reader overwrote O's write, commits apart",
       {{1, C, {A(17, 1316), R(19, {})}, 760, 861},
        {2, C, {A(19, 1319), A(20, 1322)}, 600, 700},
        {3, C, {A(20, 1393), R(17, {})}, 2000, 2100},
        {4, C, {R(17, {1316}), R(19, {1319}), R(20, {1322, 1393})}, 3000, 3100}},
       "G2-item",
       false},
      // Read skew: the reader saw half of a transaction, which no commit window explains.
      {"G-single with overlapping commits",
       {{1, C, {R(1, {}), R(2, {5})}, 700, 800},
        {2, C, {A(1, 4), A(2, 5)}, 650, 900},
        {3, C, {R(1, {4}), R(2, {5})}, 2000, 2100}},
       "G-single",
       false},
      // Write skew, which snapshot isolation allows and serializable never commits.
      {"a write skew of two with overlapping commits",
       {{1, C, {R(1, {}), A(2, 5)}, 700, 800},
        {2, C, {R(2, {}), A(1, 4)}, 650, 900},
        {3, C, {R(1, {4}), R(2, {5})}, 2000, 2100}},
       "G2-item",
       false},
      // Three read-write edges: the reader's snapshot did not see O's write, so no commit
      // window put it between the two commits.
      {"a cycle of three read-write edges with overlapping commits",
       {{1, C, {A(17, 1316), R(19, {})}, 760, 861},
        {2, C, {A(19, 1319), R(20, {})}, 689, 1047},
        {3, C, {A(20, 1322), R(17, {})}, 2000, 2100},
        {4, C, {R(17, {1316}), R(19, {1319}), R(20, {1322})}, 3000, 3100}},
       "G2-item",
       false},
      {"G1a", {{1, X, {A(1, 4)}, 600, 700}, {2, C, {R(1, {4})}, 650, 750}}, "G1a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History history = make_history(c.history);
    CheckResult result = check_history(history, CheckOptions());
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    ASSERT_EQ(result.anomalies.size(), 1u);
    const Anomaly& anomaly = result.anomalies[0];
    EXPECT_EQ(class_name(anomaly.anomaly_class), std::string(c.anomaly_class))
        << describe_anomaly(history, anomaly);
    EXPECT_EQ(fits_pg_commit_window(history, anomaly), c.fits)
        << describe_anomaly(history, anomaly);
  }
}

TEST(PgCommitWindow, NeedsBothEndsCommittedWithAnsweredCommits) {
  // The same cycle where the successor's commit has no reply recorded: nothing shows when it
  // committed, so nothing excuses the cycle.
  std::vector<TxnSpec> specs = race(760, 861, 689, 1047);
  History history = make_history(specs);
  history.transactions[1].steps.back().replied_us = -1;
  CheckResult result = check_history(history, CheckOptions());
  ASSERT_EQ(result.anomalies.size(), 1u);
  EXPECT_FALSE(fits_pg_commit_window(history, result.anomalies[0]));
}

}  // namespace

}  // namespace stress

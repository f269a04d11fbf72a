// The checker on small hand-written histories: one per anomaly class, each beside a clean
// history that differs from it in one read; and on histories of serial executions, which never
// show an anomaly.

#include "stress/checker.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stress/dependency_edges.h"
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
  int64_t begin_us = 0;
  int64_t end_us = -1;
};

constexpr Outcome C = Outcome::COMMITTED;
constexpr Outcome X = Outcome::ABORTED;
constexpr Outcome U = Outcome::UNDETERMINED;

History make_history(const std::vector<TxnSpec>& specs, Workload workload = Workload::APPEND) {
  History history;
  history.workload = workload;
  for (const TxnSpec& spec : specs) {
    Transaction txn;
    txn.id = spec.id;
    txn.outcome = spec.outcome;
    txn.begin_us = spec.begin_us;
    txn.end_us = spec.end_us;
    add_spec_transaction(history, txn, spec.ops);
  }
  return history;
}

std::vector<std::string> classes(const History& history, bool strict) {
  CheckOptions options;
  options.strict = strict;
  CheckResult result = check_history(history, options);
  EXPECT_TRUE(result.status.ok()) << result.status.message();
  std::vector<std::string> names;
  for (const Anomaly& anomaly : result.anomalies) {
    names.push_back(std::string(class_name(anomaly.anomaly_class)) +
                    (anomaly.realtime ? "-realtime" : ""));
  }
  return names;
}

struct TableCase {
  const char* name;
  std::vector<TxnSpec> txns;
  std::vector<std::string> expected;  // empty: clean
  bool strict = false;
  Workload workload = Workload::APPEND;
};

std::vector<TableCase> table() {
  using V = std::vector<std::string>;
  return {
      // Two writers append to two keys in opposite orders.
      {"G0",
       {{1, C, {A(1, 1), A(2, 3)}},
        {2, C, {A(1, 2), A(2, 4)}},
        {3, C, {R(1, {1, 2}), R(2, {4, 3})}}},
       V{"G0"}},
      {"G0_clean",
       {{1, C, {A(1, 1), A(2, 3)}},
        {2, C, {A(1, 2), A(2, 4)}},
        {3, C, {R(1, {1, 2}), R(2, {3, 4})}}},
       V{}},
      {"G1a", {{1, X, {A(1, 1)}}, {2, C, {R(1, {1})}}}, V{"G1a"}},
      {"G1a_clean", {{1, X, {A(1, 1)}}, {2, C, {R(1, {})}}}, V{}},
      {"G1b", {{1, C, {A(1, 1), A(1, 2)}}, {2, C, {R(1, {1})}}}, V{"G1b"}},
      {"G1b_clean", {{1, C, {A(1, 1), A(1, 2)}}, {2, C, {R(1, {1, 2})}}}, V{}},
      {"inconsistent",
       {{1, C, {A(1, 1)}}, {2, C, {A(1, 2)}}, {3, C, {R(1, {1, 2})}}, {4, C, {R(1, {2})}}},
       V{"inconsistent read"}},
      {"inconsistent_clean",
       {{1, C, {A(1, 1)}}, {2, C, {A(1, 2)}}, {3, C, {R(1, {1, 2})}}, {4, C, {R(1, {1})}}},
       V{}},
      {"unwritten_value", {{1, C, {A(1, 1)}}, {2, C, {R(1, {1, 9})}}}, V{"inconsistent read"}},
      // Each reads the other's append.
      {"G1c", {{1, C, {A(1, 1), R(2, {2})}}, {2, C, {A(2, 2), R(1, {1})}}}, V{"G1c"}},
      {"G1c_clean", {{1, C, {A(1, 1), R(2, {})}}, {2, C, {A(2, 2), R(1, {1})}}}, V{}},
      // A read skew: T1 misses T2's append to key 1 but sees its append to key 2.
      {"G-single",
       {{1, C, {R(1, {}), R(2, {5})}}, {2, C, {A(1, 4), A(2, 5)}}, {3, C, {R(1, {4})}}},
       V{"G-single"}},
      {"G-single_clean", {{1, C, {R(1, {4}), R(2, {5})}}, {2, C, {A(1, 4), A(2, 5)}}}, V{}},
      // A write skew.
      {"G2-item",
       {{1, C, {R(1, {}), A(2, 2)}}, {2, C, {R(2, {}), A(1, 1)}}, {3, C, {R(1, {1}), R(2, {2})}}},
       V{"G2-item"}},
      {"G2-item_clean",
       {{1, C, {R(1, {}), A(2, 2)}}, {2, C, {R(2, {2}), A(1, 1)}}, {3, C, {R(1, {1}), R(2, {2})}}},
       V{}},
      // An undetermined commit that a read saw has committed: no G1a, and it takes part in cycles.
      {"undetermined_seen_in_G0",
       {{1, U, {A(1, 1), A(2, 3)}},
        {2, C, {A(1, 2), A(2, 4)}},
        {3, C, {R(1, {1, 2}), R(2, {4, 3})}}},
       V{"G0"}},
      {"undetermined_seen_clean", {{1, U, {A(1, 1)}}, {2, C, {R(1, {1})}}}, V{}},
      // Unseen, it may not have committed: its read makes no edge.
      {"undetermined_unseen_clean",
       {{1, U, {R(1, {}), A(2, 2)}}, {2, C, {R(2, {}), A(1, 1)}}, {3, C, {R(1, {1})}}},
       V{}},
      // T1 committed before T2 began, yet T2 did not see its append.
      {"realtime",
       {{1, C, {A(1, 1)}, 0, 10}, {2, C, {R(1, {})}, 20, 30}, {3, C, {R(1, {1})}, 40, 50}},
       V{"G-single-realtime"},
       true},
      {"realtime_not_strict",
       {{1, C, {A(1, 1)}, 0, 10}, {2, C, {R(1, {})}, 20, 30}, {3, C, {R(1, {1})}, 40, 50}},
       V{}},
      {"realtime_clean", {{1, C, {A(1, 1)}, 0, 10}, {2, C, {R(1, {1})}, 20, 30}}, V{}, true},
      {"register_G1a",
       {{1, X, {A(1, 1)}}, {2, C, {R(1, {1})}}},
       V{"G1a"},
       false,
       Workload::REGISTER},
      {"register_G1c",
       {{1, C, {A(1, 1), R(2, {2})}}, {2, C, {A(2, 2), R(1, {1})}}},
       V{"G1c"},
       false,
       Workload::REGISTER},
      {"register_G-single",
       {{1, C, {R(1, {}), R(2, {5})}}, {2, C, {A(1, 4), A(2, 5)}}, {3, C, {R(1, {4})}}},
       V{"G-single"},
       false,
       Workload::REGISTER},
      // The same without a read of 4: T2's write to key 1 may have found no row (T2's snapshot
      // older than the key's insert, T1's newer), and T2 before T1 explains everything. Snapshot
      // isolation gives such histories.
      {"register_unseen_write_clean",
       {{1, C, {R(1, {}), R(2, {5})}}, {2, C, {A(1, 4), A(2, 5)}}},
       V{},
       false,
       Workload::REGISTER},
      {"register_clean",
       {{1, C, {A(1, 1), R(2, {})}}, {2, C, {A(2, 2), R(1, {1})}}},
       V{},
       false,
       Workload::REGISTER},
  };
}

TEST(CheckerTable, EachClassAndItsCleanTwin) {
  for (const TableCase& c : table()) {
    EXPECT_EQ(classes(make_history(c.txns, c.workload), c.strict), c.expected) << c.name;
  }
}

TEST(Checker, DescribesACycleFromItsLowestTransaction) {
  History history = make_history(
      {{5, C, {R(1, {}), A(2, 2)}}, {3, C, {R(2, {}), A(1, 1)}}, {9, C, {R(1, {1}), R(2, {2})}}});
  CheckResult result = check_history(history, CheckOptions());
  ASSERT_EQ(result.anomalies.size(), 1u);
  EXPECT_EQ(describe_anomaly(history, result.anomalies[0]),
            "G2-item: T3 -rw(k2)-> T5 -rw(k1)-> T3");
}

TEST(Checker, RefusesAValueWrittenTwice) {
  History history = make_history({{1, C, {A(1, 1)}}, {2, C, {A(1, 1)}}});
  CheckResult result = check_history(history, CheckOptions());
  EXPECT_EQ(result.status.message(),
            "value 1 is written twice (T1 and T2): the check needs every written value unique");
}

// A ring: T_i reads key i-1 empty and appends to key i, and a last reader sees every append, so
// the n transactions form one component whose only cycle has n read-write edges.
TEST(Checker, ALargeComponentIsClassedWithoutQuadraticSearch) {
  const int n = 3000;
  std::vector<TxnSpec> specs;
  for (int i = 0; i < n; ++i) {
    specs.push_back({i + 1, C, {R(i, {}), A((i + 1) % n, i + 1)}});
  }
  std::vector<OpSpec> reads;
  for (int i = 0; i < n; ++i) reads.push_back(R((i + 1) % n, {i + 1}));
  specs.push_back({n + 1, C, reads});
  History history = make_history(specs);
  CheckResult result = check_history(history, CheckOptions());
  ASSERT_EQ(result.anomalies.size(), 1u);
  EXPECT_EQ(result.anomalies[0].anomaly_class, AnomalyClass::G2_ITEM);
  EXPECT_EQ(result.anomalies[0].cycle.size(), static_cast<size_t>(n));
}

// A serial execution of random transactions: some abort (their appends undone), some commits
// get no reply (applied or not, at random). Its history must be clean, also with --strict.
History serial_history(uint32_t seed, Workload workload) {
  std::mt19937 random(seed);
  std::map<int64_t, std::vector<int64_t>> state;
  std::vector<TxnSpec> specs;
  int64_t value = 0, clock = 0;
  for (int t = 1; t <= 400; ++t) {
    TxnSpec spec{t, C, {}, clock, -1};
    std::map<int64_t, std::vector<int64_t>> mine = state;
    int ops = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < ops; ++i) {
      int64_t key = static_cast<int64_t>(random() % 5);
      if (random() % 2 == 0) {
        std::vector<int64_t>& list = mine[key];
        if (workload == Workload::REGISTER && !list.empty())
          list.assign(list.end() - 1, list.end());
        spec.ops.push_back(R(key, list));
      } else {
        ++value;
        if (workload == Workload::REGISTER) mine[key].clear();
        mine[key].push_back(value);
        spec.ops.push_back(A(key, value));
      }
    }
    uint32_t fate = random() % 10;
    if (fate == 0) {
      spec.outcome = X;
    } else if (fate == 1) {
      spec.outcome = U;
      if (random() % 2 == 0) state = mine;
    } else {
      state = mine;
    }
    clock += 5;
    if (spec.outcome == C) spec.end_us = clock;
    clock += 5;
    specs.push_back(spec);
  }
  return make_history(specs, workload);
}

TEST(CheckerProperty, SerialExecutionsShowNoAnomaly) {
  for (Workload workload : {Workload::APPEND, Workload::REGISTER}) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      History history = serial_history(seed, workload);
      for (bool strict : {false, true}) {
        EXPECT_EQ(classes(history, strict), std::vector<std::string>{})
            << workload_name(workload) << " seed " << seed << (strict ? " strict" : "");
      }
    }
  }
}

// The reduced real-time edges order exactly the pairs whose first committed before the second
// began (their closure is the full order), on random overlapping intervals, some of them commits
// without a reply (which precede nothing).
TEST(CheckerProperty, RealtimeEdgesGiveExactlyTheRealTimeOrder) {
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round) {
    std::vector<TxnSpec> specs;
    for (int t = 1; t <= 60; ++t) {
      int64_t begin = random() % 1000, length = 1 + random() % 120;
      bool answered = random() % 10 != 0;
      specs.push_back({t, answered ? C : U, {}, begin, answered ? begin + length : -1});
    }
    History history = make_history(specs);
    std::vector<uint8_t> in_graph(specs.size(), 1);
    std::vector<Edge> edges;
    add_realtime_edges(history, in_graph, edges);
    std::set<std::pair<uint32_t, uint32_t>> reached, expected;
    for (uint32_t a = 0; a < specs.size(); ++a) {
      std::vector<uint32_t> stack{a};
      std::set<uint32_t> seen;
      while (!stack.empty()) {
        uint32_t v = stack.back();
        stack.pop_back();
        for (const Edge& e : edges) {
          if (e.from == v && seen.insert(e.to).second) stack.push_back(e.to);
        }
      }
      for (uint32_t b : seen) reached.insert({a, b});
      for (uint32_t b = 0; b < specs.size(); ++b) {
        if (specs[a].end_us >= 0 && specs[a].end_us < specs[b].begin_us) expected.insert({a, b});
      }
    }
    EXPECT_EQ(reached, expected) << "round " << round;
  }
}

// With no budget the search for a single read-write cycle gives up at once, says so, and the
// component's cycle is still found and classed by its edges.
TEST(Checker, TheSearchGuardGivesUpAndSaysSo) {
  History history = make_history(
      {{1, C, {R(1, {}), R(2, {5})}}, {2, C, {A(1, 4), A(2, 5)}}, {3, C, {R(1, {4})}}});
  CheckOptions options;
  CheckResult full = check_history(history, options);
  ASSERT_EQ(full.anomalies.size(), 1u);
  EXPECT_FALSE(full.anomalies[0].search_cut);
  options.search_budget = 0;
  CheckResult cut = check_history(history, options);
  ASSERT_EQ(cut.anomalies.size(), 1u);
  EXPECT_TRUE(cut.anomalies[0].search_cut);
  EXPECT_EQ(describe_anomaly(history, cut.anomalies[0]),
            "G-single: T1 -rw(k1)-> T2 -wr(k2)-> T1 (the search for a single read-write cycle "
            "gave up)");
}

// Transactions one after another: one edge each, not one per pair.
TEST(Checker, RealtimeEdgesOfASerialRunGrowWithItsLength) {
  std::vector<TxnSpec> specs;
  for (int t = 1; t <= 2000; ++t) specs.push_back({t, C, {}, t * 10, t * 10 + 5});
  History history = make_history(specs);
  std::vector<Edge> edges;
  add_realtime_edges(history, std::vector<uint8_t>(specs.size(), 1), edges);
  EXPECT_EQ(edges.size(), specs.size() - 1);
}

}  // namespace

}  // namespace stress

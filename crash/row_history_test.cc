// The history of acknowledged rows on plain data: what a cycle keeps, which earlier cycles a
// check samples, and the losses found when earlier rows are read back, each reported once.
#include "crash/row_history.h"

#include <gtest/gtest.h>

#include <set>

namespace crash {
namespace {

Operation operation(OperationKind kind, int64_t id, OperationState state,
                    std::vector<int64_t> rows = {}) {
  Operation made;
  made.kind = kind;
  made.id = id;
  made.row_ids = std::move(rows);
  made.state = state;
  return made;
}

ObservedRows all_of(int64_t n) {
  ObservedRows observed;
  observed.log_ids = {n * 100 + 1};
  observed.group_rows = {{n * 100 + 3, n * 100 + 2}, {n * 100 + 4, n * 100 + 2}};
  return observed;
}

// Cycle n's rows: an acknowledged log insert n01 and group n02 of rows n03, n04.
CycleRows cycle_rows(int64_t n) {
  const int64_t base = n * 100;
  return acknowledged_rows(
      n,
      {operation(OperationKind::LOG_INSERT, base + 1, OperationState::ACKNOWLEDGED),
       operation(OperationKind::GROUP_INSERT, base + 2, OperationState::ACKNOWLEDGED,
                 {base + 3, base + 4})},
      {IdCounters{base, 1, 1, 4, 0}}, all_of(n));
}

// Only acknowledged log inserts and groups that the cycle's own check saw in full are kept;
// in-flight, refused and unfinished ones, transfers and counter steps are not (their checks are
// the cycle's own, and the accounts'), nor one its own check found missing or in part.
TEST(RowHistory, KeepsTheAcknowledgedLogAndGroupRows) {
  ObservedRows observed;
  observed.log_ids = {1, 2, 3, 11};
  observed.group_rows = {{5, 4}, {6, 4}, {7, 4}, {9, 8}, {13, 12}, {15, 99}};
  CycleRows rows = acknowledged_rows(
      3,
      {operation(OperationKind::LOG_INSERT, 1, OperationState::ACKNOWLEDGED),
       operation(OperationKind::LOG_INSERT, 2, OperationState::IN_FLIGHT),
       operation(OperationKind::LOG_INSERT, 3, OperationState::REFUSED),
       operation(OperationKind::GROUP_INSERT, 4, OperationState::ACKNOWLEDGED, {5, 6, 7}),
       operation(OperationKind::GROUP_INSERT, 8, OperationState::UNFINISHED, {9}),
       operation(OperationKind::TRANSFER, 10, OperationState::ACKNOWLEDGED),
       operation(OperationKind::LOG_INSERT, 11, OperationState::ACKNOWLEDGED),
       operation(OperationKind::LOG_INSERT, 16, OperationState::ACKNOWLEDGED),
       operation(OperationKind::GROUP_INSERT, 12, OperationState::ACKNOWLEDGED, {13, 14}),
       operation(OperationKind::GROUP_INSERT, 17, OperationState::ACKNOWLEDGED, {15})},
      {IdCounters{0, 3, 2, 9, 10}}, observed);
  EXPECT_EQ(rows.cycle, 3);
  EXPECT_EQ(rows.log_ids, std::vector<int64_t>({1, 11}));
  ASSERT_EQ(rows.groups.size(), 1u);
  EXPECT_EQ(rows.groups[0].id, 4);
  EXPECT_EQ(rows.groups[0].row_ids, std::vector<int64_t>({5, 6, 7}));
  EXPECT_EQ(rows.rows(), 5);
  ASSERT_EQ(rows.ranges.size(), 1u);
  EXPECT_EQ(rows.ranges[0].log, 3);
}

// The sample is the last cycle kept and one earlier one, the same for the same seed, and over
// many checks it reaches every earlier cycle.
TEST(RowHistory, SamplesThePreviousCycleAndAnEarlierOne) {
  RowHistory history;
  EXPECT_TRUE(history.sample(1).empty());
  history.add(cycle_rows(1));
  EXPECT_EQ(history.sample(1), std::vector<size_t>({0}));
  std::set<size_t> reached;
  for (int64_t n = 2; n <= 40; ++n) {
    history.add(cycle_rows(n));
    std::vector<size_t> sample = history.sample(9);
    ASSERT_EQ(sample.size(), 2u);
    EXPECT_EQ(sample[0], history.cycles().size() - 1);
    EXPECT_LT(sample[1], sample[0]);
    EXPECT_EQ(history.sample(9), sample);
    reached.insert(sample[1]);
  }
  EXPECT_GT(reached.size(), 15u);
  EXPECT_EQ(reached.count(0), 1u);
}

struct LossCase {
  const char* name;
  ObservedRows observed;
  int64_t missing;
  std::vector<std::string> examples;
};

TEST(RowHistory, FindsEarlierRowsMissing) {
  ObservedRows no_log = all_of(1);
  no_log.log_ids.clear();
  ObservedRows one_group_row = all_of(1);
  one_group_row.group_rows.erase(103);
  ObservedRows moved_row = all_of(1);
  moved_row.group_rows[104] = 999;  // a row of that id, but of another group
  const std::vector<LossCase> cases = {
      {"all there", all_of(1), 0, {}},
      {"log row missing",
       no_log,
       1,
       {"log insert 101, acknowledged in cycle 1, is missing at cycle 5's check"}},
      {"a group's row missing",
       one_group_row,
       1,
       {"group 102 (2 rows), acknowledged in cycle 1: 1 of its rows are missing at cycle 5's "
        "check"}},
      {"a group's row changed",
       moved_row,
       1,
       {"group 102 (2 rows), acknowledged in cycle 1: 1 of its rows are missing at cycle 5's "
        "check"}},
      {"nothing there",
       ObservedRows(),
       3,
       {"log insert 101, acknowledged in cycle 1, is missing at cycle 5's check",
        "group 102 (2 rows), acknowledged in cycle 1: 2 of its rows are missing at cycle 5's "
        "check"}},
  };
  for (const LossCase& loss : cases) {
    SCOPED_TRACE(loss.name);
    RowHistory history;
    history.add(cycle_rows(1));
    Findings findings;
    HistoryCheck seen = history.check(0, loss.observed, "at cycle 5's check", findings);
    EXPECT_EQ(seen.rows, 3);
    EXPECT_EQ(seen.missing, loss.missing);
    EXPECT_EQ(findings.count(FindingClass::LOST), static_cast<int64_t>(loss.examples.size()));
    EXPECT_EQ(findings.examples[static_cast<int>(FindingClass::LOST)], loss.examples);
    EXPECT_FALSE(findings.count(FindingClass::PARTIAL) + findings.count(FindingClass::UNEXPECTED));
  }
}

// A row found missing by a cycle's sample is not reported again by a later check, which still
// counts it missing; one missing for the first time at the final check is reported there.
TEST(RowHistory, ReportsEachLossOnce) {
  RowHistory history;
  history.add(cycle_rows(1));
  history.add(cycle_rows(2));
  ObservedRows first = all_of(1);
  first.log_ids.clear();
  Findings at_cycle;
  history.check(0, first, "at cycle 3's check", at_cycle);
  EXPECT_EQ(at_cycle.count(FindingClass::LOST), 1);
  Findings at_end;
  HistoryCheck again = history.check(0, first, "at the final check", at_end);
  ObservedRows second = all_of(2);
  second.group_rows.clear();
  HistoryCheck later = history.check(1, second, "at the final check", at_end);
  EXPECT_EQ(again.missing, 1);
  EXPECT_EQ(later.missing, 2);
  EXPECT_EQ(at_end.examples[static_cast<int>(FindingClass::LOST)],
            std::vector<std::string>({"group 202 (2 rows), acknowledged in cycle 2: 2 of its "
                                      "rows are missing at the final check"}));
}

}  // namespace
}  // namespace crash

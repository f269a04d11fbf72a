// The check of a cycle on plain data: each finding class, and the in-flight operations that may
// go either way, from operations whose states and rows are set by hand.
#include "crash/crash_verify.h"

#include <gtest/gtest.h>

#include <functional>

namespace crash {
namespace {

// Sets only the kind, id and state; everything else keeps the defaults of Operation.
Operation log_insert(int64_t id, OperationState state) {
  Operation operation;
  operation.kind = OperationKind::LOG_INSERT;
  operation.id = id;
  operation.state = state;
  return operation;
}

// rows are the ids of the single rows, while id is the group they must be stored under.
Operation group(int64_t id, std::vector<int64_t> rows, OperationState state) {
  Operation operation;
  operation.kind = OperationKind::GROUP_INSERT;
  operation.id = id;
  operation.row_ids = std::move(rows);
  operation.state = state;
  return operation;
}

// id is what the check looks up in transfer_ids; the amount leaves source and enters destination.
Operation transfer(int64_t id, int source, int destination, int64_t amount, OperationState state) {
  Operation operation;
  operation.kind = OperationKind::TRANSFER;
  operation.id = id;
  operation.source = source;
  operation.destination = destination;
  operation.amount = amount;
  operation.state = state;
  return operation;
}

// Takes no id, because steps are counted per client and state and not looked up one by one.
Operation counter_step(int client, OperationState state) {
  Operation operation;
  operation.kind = OperationKind::COUNTER;
  operation.client = client;
  operation.state = state;
  return operation;
}

// Rows as a correct server leaves them after the setup: every account and counter untouched.
ObservedRows untouched() {
  // Matches initial_baseline(1): one counter, for client 0, and full accounts. The log, group and
  // transfer rows are empty, so an acknowledged insert held against this counts as lost.
  ObservedRows rows;
  for (int account = 1; account <= ACCOUNTS; ++account) rows.balances[account] = INITIAL_BALANCE;
  rows.counters[0] = 0;
  return rows;
}

using S = OperationState;

// The cases fill this by position, so the order of the six counts must not change: lost, partial,
// unexpected, invariant, then the in-flight operations that survived and those that are gone.
struct Case {
  const char* name;
  std::vector<Operation> operations;
  ObservedRows observed;
  int64_t lost, partial, unexpected, invariant, survived, gone;
};

// Each call starts from fresh rows, so a case states only what differs and cannot affect another.
ObservedRows with(std::function<void(ObservedRows&)> change) {
  ObservedRows rows = untouched();
  change(rows);
  return rows;
}

std::vector<Case> cases() {
  // Some cases expect more than one class, or fewer than one might think. A balance of 990 instead
  // of 1000 is both a mismatch and a changed sum. A counter at -1 is below its baseline of 0 and
  // so also below what its steps require: invariant and lost. A missing account row is only lost,
  // since the sum is not compared then. With two acknowledged steps and one in flight, a counter
  // at 3 means that the in-flight step survived.
  return {
      {"acknowledged_log_kept",
       {log_insert(11, S::ACKNOWLEDGED)},
       with([](ObservedRows& r) { r.log_ids = {11}; }),
       0,
       0,
       0,
       0,
       0,
       0},
      {"acknowledged_log_lost", {log_insert(11, S::ACKNOWLEDGED)}, untouched(), 1, 0, 0, 0, 0, 0},
      {"in_flight_log_survived",
       {log_insert(11, S::IN_FLIGHT)},
       with([](ObservedRows& r) { r.log_ids = {11}; }),
       0,
       0,
       0,
       0,
       1,
       0},
      {"in_flight_log_gone", {log_insert(11, S::IN_FLIGHT)}, untouched(), 0, 0, 0, 0, 0, 1},
      {"refused_log_there",
       {log_insert(11, S::REFUSED)},
       with([](ObservedRows& r) { r.log_ids = {11}; }),
       0,
       0,
       1,
       0,
       0,
       0},
      {"row_nobody_wrote", {}, with([](ObservedRows& r) { r.log_ids = {12}; }), 0, 0, 1, 0, 0, 0},
      {"group_whole",
       {group(5, {21, 22, 23}, S::ACKNOWLEDGED)},
       with([](ObservedRows& r) {
         // All three rows point to group 5; a row with another group id would make this partial.
         r.group_rows = {{21, 5}, {22, 5}, {23, 5}};
       }),
       0,
       0,
       0,
       0,
       0,
       0},
      {"group_lost", {group(5, {21, 22, 23}, S::ACKNOWLEDGED)}, untouched(), 1, 0, 0, 0, 0, 0},
      {"group_in_part",
       {group(5, {21, 22, 23}, S::IN_FLIGHT)},
       with([](ObservedRows& r) {
         // One of three rows is partial even for an in-flight group, which then counts as neither
         // survived nor gone.
         r.group_rows = {{21, 5}};
       }),
       0,
       1,
       0,
       0,
       0,
       0},
      {"unfinished_group_whole",
       {group(5, {21, 22}, S::UNFINISHED)},
       with([](ObservedRows& r) {
         // The group is complete but was never committed: one unexpected finding for the group,
         // not one for each row, and no strays, as the operation lists both ids.
         r.group_rows = {{21, 5}, {22, 5}};
       }),
       0,
       0,
       1,
       0,
       0,
       0},
      {"transfer_whole",
       {transfer(7, 1, 2, 40, S::ACKNOWLEDGED)},
       with([](ObservedRows& r) {
         // The row and both balances agree: 1000 - 40 = 960 and 1000 + 40 = 1040, with the sum
         // unchanged.
         r.transfer_ids = {7};
         r.balances[1] = 960;
         r.balances[2] = 1040;
       }),
       0,
       0,
       0,
       0,
       0,
       0},
      {"transfer_lost", {transfer(7, 1, 2, 40, S::ACKNOWLEDGED)}, untouched(), 1, 0, 0, 0, 0, 0},
      {"transfer_one_side",
       {transfer(7, 1, 2, 40, S::UNFINISHED)},
       with([](ObservedRows& r) {
         // One state, three findings: the row of an uncommitted transfer is there (unexpected),
         // account 2 still holds 1000 where the row calls for 1040 (partial), and the sum is 40
         // short (invariant).
         r.transfer_ids = {7};
         r.balances[1] = 960;
       }),
       0,
       1,
       1,
       1,
       0,
       0},
      {"sum_changed_alone",
       {},
       with([](ObservedRows& r) { r.balances[1] = 990; }),
       0,
       1,
       0,
       1,
       0,
       0},
      {"counter_steps_kept",
       {counter_step(0, S::ACKNOWLEDGED), counter_step(0, S::ACKNOWLEDGED),
        counter_step(0, S::IN_FLIGHT)},
       with([](ObservedRows& r) { r.counters[0] = 3; }),
       0,
       0,
       0,
       0,
       1,
       0},
      {"counter_step_lost",
       {counter_step(0, S::ACKNOWLEDGED), counter_step(0, S::ACKNOWLEDGED)},
       with([](ObservedRows& r) { r.counters[0] = 1; }),
       1,
       0,
       0,
       0,
       0,
       0},
      {"counter_went_back",
       {},
       with([](ObservedRows& r) { r.counters[0] = -1; }),
       1,
       0,
       0,
       1,
       0,
       0},
      {"counter_above",
       {counter_step(0, S::REFUSED)},
       with([](ObservedRows& r) { r.counters[0] = 1; }),
       0,
       0,
       1,
       0,
       0,
       0},
      {"account_row_missing",
       {},
       with([](ObservedRows& r) { r.balances.erase(3); }),
       1,
       0,
       0,
       0,
       0,
       0},
  };
}

class CheckCycle : public testing::TestWithParam<Case> {};

TEST_P(CheckCycle, CountsEachClass) {
  const Case& c = GetParam();
  // Made anew for each case, because check_cycle writes the observed values into it. The 1 fits
  // the single counter of untouched().
  Baseline baseline = initial_baseline(1);
  Findings found = check_cycle(c.operations, c.observed, baseline);
  EXPECT_EQ(found.count(FindingClass::LOST), c.lost);
  EXPECT_EQ(found.count(FindingClass::PARTIAL), c.partial);
  EXPECT_EQ(found.count(FindingClass::UNEXPECTED), c.unexpected);
  EXPECT_EQ(found.count(FindingClass::INVARIANT), c.invariant);
  EXPECT_EQ(found.in_flight_survived, c.survived);
  EXPECT_EQ(found.in_flight_gone, c.gone);
  for (int i = 0; i < FINDING_CLASSES; ++i) {
    // No case yields more than MAX_EXAMPLES findings of a class, so each counted finding must also
    // have left its text.
    EXPECT_EQ(found.examples[i].size(), static_cast<size_t>(found.counts[i]));
  }
}

// The lambda names each test after its case in place of a number. GoogleTest demands unique names
// made of letters, digits and underscores, which binds the name of any new case.
INSTANTIATE_TEST_SUITE_P(Cases, CheckCycle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The baseline moves on to what was read, so the next cycle is held against it.
TEST(CheckCycleBaseline, MovesOnToWhatWasRead) {
  Baseline baseline = initial_baseline(1);
  ObservedRows first = untouched();
  // The transfer's row, both balances and the counter step agree with the operations below, so the
  // first check must find nothing.
  first.transfer_ids = {7};
  first.balances[1] = 960;
  first.balances[2] = 1040;
  first.counters[0] = 1;
  Findings found = check_cycle(
      {transfer(7, 1, 2, 40, S::ACKNOWLEDGED), counter_step(0, S::ACKNOWLEDGED)}, first, baseline);
  EXPECT_FALSE(found.any());
  EXPECT_EQ(baseline.balances[1], 960);
  EXPECT_EQ(baseline.counters[0], 1);
  ObservedRows second = first;
  // The rows read back cover only the cycle's own ids. Left in, 7 would be a row that none of the
  // second cycle's operations wrote, and so an unexpected finding. The balances stay at 960 and
  // 1040, which now equal the baseline.
  second.transfer_ids.clear();
  second.counters[0] = 0;  // back below the value the first cycle read
  Findings later = check_cycle({}, second, baseline);
  // The baseline is now 1, so a value of 0 went back (invariant) and is also below 1 plus no steps
  // (lost). Against the initial baseline of 0 it would have passed unnoticed.
  EXPECT_EQ(later.count(FindingClass::INVARIANT), 1);
  EXPECT_EQ(later.count(FindingClass::LOST), 1);
}

// A lost operation's example says when it was acknowledged.
TEST(CheckCycleExamples, LostSaysWhenItWasAcknowledged) {
  Baseline baseline = initial_baseline(1);
  Operation lost = log_insert(11, S::ACKNOWLEDGED);
  // Chosen to show that the time is cut, not rounded: 231,456 microseconds print as 231.4, where
  // rounding would give 231.5.
  lost.acknowledged_us = 231'456;
  Findings found = check_cycle({lost}, untouched(), baseline);
  // Index 0 is LOST. ASSERT ends the test here if there is no example, before the next line reads
  // one.
  ASSERT_EQ(found.examples[0].size(), 1u);
  EXPECT_EQ(found.examples[0][0], "log insert 11, acknowledged at 231.4 ms: missing");
}

// Examples stop at MAX_EXAMPLES; the count goes on.
TEST(FindingsExamples, KeepsTheFirstOnly) {
  Findings findings;
  // Of the texts "0" to "7", the first five stay and the last three are only counted.
  for (int i = 0; i < 8; ++i) findings.add(FindingClass::LOST, std::to_string(i));
  EXPECT_EQ(findings.count(FindingClass::LOST), 8);
  ASSERT_EQ(findings.examples[0].size(), MAX_EXAMPLES);
  EXPECT_EQ(findings.examples[0][0], "0");
}

}  // namespace
}  // namespace crash

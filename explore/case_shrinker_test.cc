// The shrinker on fake judges: the smallest failing case is reached, a change that loses the
// failure is undone, a failure that a second run does not repeat is not kept.

#include "explore/case_shrinker.h"

#include <gtest/gtest.h>

#include "explore/case_generator.h"

namespace explore {

namespace {

// Whether session s of the case holds a step of this kind on this row.
bool has_step(const ExploreTransaction& transaction, StepKind kind, int64_t id) {
  for (const ExploreStep& step : transaction.steps) {
    if (step.kind == kind && step.id == id) return true;
  }
  return false;
}

// The fake judge of a lost update on row 1: it "fails" while two sessions each read row 1 and
// write it, and row 1 is in the setup.
bool lost_update_on_row_1(const ExploreCase& explore_case) {
  bool row = false;
  for (const ExploreRow& r : explore_case.rows) row = row || r.id == 1;
  int sessions = 0;
  for (const ExploreTransaction& transaction : explore_case.sessions) {
    if (has_step(transaction, StepKind::READ, 1) && has_step(transaction, StepKind::WRITE, 1)) {
      ++sessions;
    }
  }
  return row && sessions >= 2;
}

ExploreCase big_lost_update_case() {
  ExploreCase explore_case;
  explore_case.rows = {{1, 10}, {2, 20}, {3, 30}};
  ExploreTransaction noise{{{StepKind::READ, 2, 0}, {StepKind::INCREMENT, 3, 0}}, false};
  ExploreTransaction reader_writer{{{StepKind::PREDICATE_READ, 0, 5},
                                    {StepKind::READ, 1, 0},
                                    {StepKind::DELETE, 2, 0},
                                    {StepKind::WRITE, 1, 40}},
                                   false};
  ExploreTransaction other = reader_writer;
  other.steps[3].value = 50;
  other.steps.insert(other.steps.begin(), {StepKind::INSERT, 4, 60});
  explore_case.sessions = {noise, reader_writer, noise, other, noise};
  for (size_t round = 0; round < 7; ++round) {
    for (size_t s = 0; s < explore_case.sessions.size(); ++s) {
      if (round < explore_case.sessions[s].steps.size() + 2) explore_case.order.push_back(s);
    }
  }
  EXPECT_TRUE(order_is_complete(explore_case));
  return explore_case;
}

TEST(CaseShrinker, SmallerCasesDropOneSessionStepOrRowAndKeepTheOrder) {
  ExploreCase explore_case = big_lost_update_case();
  std::vector<ExploreCase> smaller = smaller_cases(explore_case);
  // 5 sessions, 2 + 4 + 2 + 5 + 2 steps, 3 rows.
  ASSERT_EQ(smaller.size(), 5u + 15u + 3u);
  for (const ExploreCase& candidate : smaller) EXPECT_TRUE(order_is_complete(candidate));
  EXPECT_EQ(smaller[0].sessions.size(), 4u);           // the last session dropped first
  EXPECT_EQ(smaller[5].sessions[4].steps.size(), 1u);  // then the last session's last step
  EXPECT_EQ(smaller[5].sessions[4].steps[0].kind, StepKind::READ);
  EXPECT_EQ(smaller.back().rows.size(), 2u);  // the first row dropped last
  EXPECT_EQ(smaller.back().rows[0].id, 2);
  // Dropping session 1 (s2) renumbers the sessions after it and keeps their relative order.
  const ExploreCase& without_s2 = smaller[3];
  std::vector<size_t> expected;
  for (size_t s : explore_case.order) {
    if (s != 1) expected.push_back(s > 1 ? s - 1 : s);
  }
  EXPECT_EQ(without_s2.order, expected);
}

TEST(CaseShrinker, TheMinimumIsReached) {
  int64_t calls = 0;
  ShrinkOutcome outcome = shrink_case(big_lost_update_case(), [&](const ExploreCase& candidate) {
    ++calls;
    EXPECT_TRUE(order_is_complete(candidate));
    return lost_update_on_row_1(candidate);
  });
  const ExploreCase& smallest = outcome.smallest;
  ASSERT_EQ(smallest.sessions.size(), 2u);
  ASSERT_EQ(smallest.rows.size(), 1u);
  EXPECT_EQ(smallest.rows[0].id, 1);
  for (const ExploreTransaction& transaction : smallest.sessions) {
    ASSERT_EQ(transaction.steps.size(), 2u);
    EXPECT_EQ(transaction.steps[0].kind, StepKind::READ);
    EXPECT_EQ(transaction.steps[1].kind, StepKind::WRITE);
  }
  EXPECT_TRUE(order_is_complete(smallest));
  EXPECT_EQ(outcome.runs, calls);
  // Every candidate that failed was run twice, every other at least once.
  EXPECT_GE(outcome.runs, outcome.candidates + outcome.kept);
  // One kept change per thing that went: 3 sessions, 2 + 3 steps of the two left, 2 rows.
  EXPECT_EQ(outcome.kept, 3 + 5 + 2);
  // At the fixed point, no smaller case fails.
  for (const ExploreCase& candidate : smaller_cases(smallest)) {
    EXPECT_FALSE(lost_update_on_row_1(candidate));
  }
}

TEST(CaseShrinker, AChangeThatLosesTheFailureIsUndone) {
  // Fails only with every session and every row in place: nothing can go.
  ExploreCase explore_case = big_lost_update_case();
  auto full = [&](const ExploreCase& candidate) {
    return candidate.order.size() == explore_case.order.size() &&
           candidate.rows.size() == explore_case.rows.size();
  };
  ShrinkOutcome outcome = shrink_case(explore_case, full);
  EXPECT_EQ(outcome.kept, 0);
  EXPECT_EQ(outcome.candidates, static_cast<int64_t>(smaller_cases(explore_case).size()));
  EXPECT_EQ(outcome.smallest.order, explore_case.order);
  EXPECT_EQ(outcome.smallest.sessions.size(), explore_case.sessions.size());
}

TEST(CaseShrinker, AFailureThatTheSecondRunDoesNotRepeatIsNotKept) {
  // The check fails on odd calls only, like a timing accident: no candidate fails twice running.
  int64_t calls = 0;
  ExploreCase explore_case = big_lost_update_case();
  ShrinkOutcome outcome =
      shrink_case(explore_case, [&](const ExploreCase&) { return ++calls % 2 == 1; });
  EXPECT_EQ(outcome.kept, 0);
  EXPECT_EQ(outcome.smallest.order, explore_case.order);
  EXPECT_EQ(outcome.runs, 2 * outcome.candidates);
  // With one run per candidate the same check lets the first candidate through.
  calls = 0;
  ShrinkOutcome hasty = shrink_case(
      explore_case, [&](const ExploreCase&) { return ++calls % 2 == 1; }, 1);
  EXPECT_GT(hasty.kept, 0);
}

}  // namespace

}  // namespace explore

#include "explore/case_generator.h"

#include <utility>

namespace explore {

namespace {

// The step kinds with the weights of their draw.
constexpr std::pair<StepKind, uint64_t> KIND_WEIGHTS[] = {
    {StepKind::READ, 3},      {StepKind::PREDICATE_READ, 2}, {StepKind::WRITE, 3},
    {StepKind::INCREMENT, 2}, {StepKind::INSERT, 1},         {StepKind::DELETE, 1},
};

StepKind draw_kind(ExploreRandom& random) {
  uint64_t total = 0;
  for (const auto& [kind, weight] : KIND_WEIGHTS) total += weight;
  uint64_t draw = random.below(total);
  for (const auto& [kind, weight] : KIND_WEIGHTS) {
    if (draw < weight) return kind;
    draw -= weight;
  }
  return StepKind::READ;
}

}  // namespace

ExploreCase generate_case(const CaseShape& shape, ExploreRandom& random) {
  ExploreCase result;
  result.begin_statement = shape.begin_statement;
  const int64_t rows = shape.rows;
  for (int64_t id = 1; id <= rows; ++id) result.rows.push_back({id, 10 * id});
  int64_t next_id = rows + 1;
  int64_t next_value = 10 * (rows + 1);
  // A row for a step: any id of the setup or inserted so far (1 when there is none yet, which
  // reads, writes or deletes nothing).
  auto draw_id = [&]() {
    return next_id == 1 ? 1 : 1 + static_cast<int64_t>(random.below(next_id - 1));
  };

  for (int s = 0; s < shape.sessions; ++s) {
    ExploreTransaction transaction;
    uint64_t count = 1 + random.below(static_cast<uint64_t>(shape.steps));
    for (uint64_t k = 0; k < count; ++k) {
      ExploreStep step;
      step.kind = draw_kind(random);
      switch (step.kind) {
        case StepKind::READ:
        case StepKind::INCREMENT:
        case StepKind::DELETE:
          step.id = draw_id();
          break;
        case StepKind::PREDICATE_READ:
          step.value = 10 * static_cast<int64_t>(random.below(static_cast<uint64_t>(rows) + 1)) + 5;
          break;
        case StepKind::WRITE:
          step.id = draw_id();
          step.value = next_value;
          next_value += 10;
          break;
        case StepKind::INSERT:
          step.id = next_id++;
          step.value = next_value;
          next_value += 10;
          break;
      }
      transaction.steps.push_back(step);
    }
    transaction.rollback = random.one_in(10);
    result.sessions.push_back(std::move(transaction));
  }

  // A uniform interleaving: each next statement is session s's with probability (statements s
  // has left) / (statements left in all).
  std::vector<uint64_t> left;
  uint64_t total = 0;
  for (const ExploreTransaction& transaction : result.sessions) {
    left.push_back(transaction.steps.size() + 2);
    total += left.back();
  }
  while (total > 0) {
    uint64_t draw = random.below(total);
    size_t s = 0;
    while (draw >= left[s]) draw -= left[s++];
    result.order.push_back(s);
    --left[s];
    --total;
  }
  return result;
}

}  // namespace explore

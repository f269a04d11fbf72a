#include "conctest/case_interleavings.h"

#include <algorithm>
#include <vector>

namespace conctest {

int64_t count_interleavings(const CaseFile& file) {
  // The multinomial coefficient, built as a product of binomials C(placed, j): placing the j-th
  // step of a session among the placed steps so far multiplies by placed / j, and the product
  // stays a whole number at every step. It never shrinks, so it may stop once past the limit.
  std::vector<int64_t> per_session(file.sessions.size(), 0);
  for (const CaseStep& step : file.steps) ++per_session[step.session];
  int64_t count = 1;
  int64_t placed = 0;
  for (int64_t steps : per_session) {
    for (int64_t j = 1; j <= steps; ++j) {
      ++placed;
      count = count * placed / j;
      if (count > MAX_INTERLEAVINGS) return MAX_INTERLEAVINGS + 1;
    }
  }
  return count;
}

void add_every_interleaving(CaseFile& file) {
  std::vector<std::vector<size_t>> session_steps(file.sessions.size());
  for (size_t i = 0; i < file.steps.size(); ++i) session_steps[file.steps[i].session].push_back(i);
  // The sequence of session numbers, one per step, starting at its smallest arrangement; each
  // distinct arrangement is one interleaving, and next_permutation visits them in order.
  std::vector<size_t> sessions;
  for (size_t s = 0; s < session_steps.size(); ++s) {
    sessions.insert(sessions.end(), session_steps[s].size(), s);
  }
  std::vector<size_t> taken(session_steps.size());
  do {
    CasePermutation permutation;
    permutation.entries.reserve(sessions.size());
    std::fill(taken.begin(), taken.end(), 0);
    for (size_t s : sessions) {
      PermutationEntry entry;
      entry.step = session_steps[s][taken[s]++];
      permutation.entries.push_back(std::move(entry));
    }
    file.permutations.push_back(std::move(permutation));
  } while (std::next_permutation(sessions.begin(), sessions.end()));
}

}  // namespace conctest

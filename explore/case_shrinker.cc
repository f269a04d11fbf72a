/*
 * Shrinks by greedy search: smaller_cases lists the one-removal variants of the current case, and
 * shrink_case moves to the first that keeps failing, then lists again from there. The search ends
 * because each accepted variant has one session, step or row less.
 */
#include "explore/case_shrinker.h"

namespace explore {

namespace {

// explore_case without session s; later sessions move down by one.
ExploreCase without_session(const ExploreCase& explore_case, size_t s) {
  ExploreCase smaller = explore_case;
  smaller.sessions.erase(smaller.sessions.begin() + static_cast<std::ptrdiff_t>(s));
  smaller.order.clear();
  // Entries above s shift down with their sessions: order 0 1 2 1 without session 1 becomes 0 1.
  for (size_t t : explore_case.order) {
    if (t != s) smaller.order.push_back(t > s ? t - 1 : t);
  }
  return smaller;
}

// explore_case without step k of session s (its appearance k + 1 in the order).
ExploreCase without_step(const ExploreCase& explore_case, size_t s, size_t k) {
  ExploreCase smaller = explore_case;
  smaller.sessions[s].steps.erase(smaller.sessions[s].steps.begin() +
                                  static_cast<std::ptrdiff_t>(k));
  smaller.order.clear();
  size_t seen = 0;
  for (size_t t : explore_case.order) {
    // Appearance 0 is the begin, hence k + 1: dropping step 0 removes the session's second entry.
    // seen advances only on entries of session s, as the left side is tested first.
    if (t == s && seen++ == k + 1) continue;
    smaller.order.push_back(t);
  }
  return smaller;
}

}  // namespace

std::vector<ExploreCase> smaller_cases(const ExploreCase& explore_case) {
  std::vector<ExploreCase> candidates;
  for (size_t s = explore_case.sessions.size(); s-- > 0;) {
    candidates.push_back(without_session(explore_case, s));
  }
  for (size_t s = explore_case.sessions.size(); s-- > 0;) {
    for (size_t k = explore_case.sessions[s].steps.size(); k-- > 0;) {
      candidates.push_back(without_step(explore_case, s, k));
    }
  }
  for (size_t r = explore_case.rows.size(); r-- > 0;) {
    ExploreCase smaller = explore_case;
    smaller.rows.erase(smaller.rows.begin() + static_cast<std::ptrdiff_t>(r));
    candidates.push_back(std::move(smaller));
  }
  return candidates;
}

ShrinkOutcome shrink_case(const ExploreCase& failing, const FailureCheck& fails,
                          int runs_per_candidate) {
  ShrinkOutcome outcome;
  outcome.smallest = failing;
  bool changed = true;
  while (changed) {
    changed = false;
    for (ExploreCase& candidate : smaller_cases(outcome.smallest)) {
      ++outcome.candidates;
      bool kept = true;
      for (int run = 0; run < runs_per_candidate && kept; ++run) {
        ++outcome.runs;
        kept = fails(candidate);
      }
      if (!kept) continue;
      ++outcome.kept;
      outcome.smallest = std::move(candidate);
      changed = true;
      // The remaining candidates derive from the larger case, so they must be dropped and listed
      // anew from the one just kept.
      break;
    }
  }
  return outcome;
}

}  // namespace explore

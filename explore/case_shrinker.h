#pragma once
// The shrinker of conctest-explore: a failing case cut down to what still fails, generic over the
// check that says whether a case fails (the judge, in the program; a fake in the tests).

#include <cstdint>
#include <functional>

#include "explore/explore_case.h"

namespace explore {

// Runs a candidate once and says whether it fails (for the program: judged NOT serializable).
// Called from the shrinker's thread only.
using FailureCheck = std::function<bool(const ExploreCase&)>;

struct ShrinkOutcome {
  ExploreCase smallest;    // the last candidate kept, or the case given when none was
  int64_t candidates = 0;  // candidates tried
  int64_t kept = 0;        // candidates kept
  int64_t runs = 0;        // calls of the check
};

// Every case that drops one session, one step (never a begin, commit or rollback) or one setup
// row of explore_case, in that order: sessions from the last, then each session's steps from the
// last, then rows from the last. Each keeps the order of what is left.
std::vector<ExploreCase> smaller_cases(const ExploreCase& explore_case);

// Cuts failing down: tries smaller_cases in turn and keeps the first candidate that fails on each
// of `runs_per_candidate` runs (a failure that a second run does not repeat is a timing accident,
// not a property of the case), then starts again from it; ends when no candidate of the case kept
// last fails (a fixed point). A candidate that stops failing is dropped, so the case kept always
// failed on its last runs. failing itself is not re-run.
ShrinkOutcome shrink_case(const ExploreCase& failing, const FailureCheck& fails,
                          int runs_per_candidate = 2);

}  // namespace explore

#pragma once
// The loop of conctest-explore: random cases run and judged by several threads until a number of
// runs or a time is reached; each case judged not serializable is shrunk and handed on.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "explore/case_generator.h"
#include "explore/case_judge.h"
#include "explore/case_shrinker.h"

namespace explore {

// The most judge runs one shrink may make (a case of 6 sessions of 20 steps would take thousands);
// what is left at the limit is reported as it is.
constexpr int64_t MAX_SHRINK_RUNS = 400;

// After this many runs in a row that could not be run or judged the loop stops: a server that
// does not start or cannot be reached stays so, while a single failure (a replay held up by what
// an earlier run left on a shared database) leaves the rest of the runs worth making.
constexpr int MAX_FAILURES_IN_A_ROW = 3;

struct LoopSettings {
  uint64_t seed = 0;  // run n's case is drawn from ExploreRandom(run_seed(seed, n))
  CaseShape shape;
  int64_t runs = 1000;         // at most this many runs
  int64_t time_limit_ms = -1;  // no run starts after this long; -1: no limit
  int jobs = 1;                // runs at once, each in a thread of its own
  int runs_per_candidate = 2;  // judge runs per shrink candidate (shrink_case)
  int64_t max_shrink_runs = MAX_SHRINK_RUNS;
  int64_t progress_interval_ms = 10000;  // between calls of the progress callback
};

// A case judged not serializable, shrunk.
struct FoundCase {
  int64_t run = 0;          // 1-based run number
  ExploreCase original;     // as drawn
  ExploreCase smallest;     // after shrinking
  JudgedCase judged;        // a NOT serializable run of smallest
  int64_t shrink_runs = 0;  // judge runs the shrink made
  int64_t shrink_candidates = 0;
};

struct LoopTotals {
  int64_t runs = 0;  // runs judged (the shrinks' runs not counted)
  int64_t serializable = 0;
  int64_t not_serializable = 0;
  int64_t undecided = 0;
  int64_t given_up = 0;     // runs with a step given up (and not found not serializable)
  int64_t failed = 0;       // runs that could not be run or judged
  std::string first_error;  // the first failed run's error, "run N: ..."
  bool stopped = false;     // the loop stopped after MAX_FAILURES_IN_A_ROW failed runs
  int64_t elapsed_ms = 0;
};

// Called from the loop's worker threads, one call at a time, for each case found, after its
// shrink.
using FoundSink = std::function<void(const FoundCase&)>;
// Called from the calling thread every progress_interval_ms with the totals so far.
using ProgressSink = std::function<void(const LoopTotals&)>;

// Runs the loop: settings.jobs threads (jobs 1 to settings.jobs) each take the next run number,
// draw its case, judge it with judge and, when not serializable, shrink it (the runs of a shrink
// count against nothing but max_shrink_runs) and pass it to found. The loop stops taking runs after
// settings.runs, when the time limit has passed, or after MAX_FAILURES_IN_A_ROW runs in a row that
// could not be run or judged. Returns the totals once every thread is done.
LoopTotals run_exploration(const LoopSettings& settings, const CaseJudge& judge,
                           const FoundSink& found, const ProgressSink& progress);

}  // namespace explore

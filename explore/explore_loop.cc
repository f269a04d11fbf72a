/*
 * Draws numbered random cases and judges them on several worker threads, while the calling thread
 * waits and reports progress. A worker takes a run number under the state lock, then draws, judges
 * and, if need be, shrinks its case with no lock held, and takes the lock again to add the verdict
 * to the totals. Cases found go out under a second mutex, so handing one on does not hold up the
 * counting. The calling thread joins the workers before the shared state on its stack goes away.
 */
#include "explore/explore_loop.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "explore/case_text.h"

namespace explore {

namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What tells two cases apart: their case file text.
std::string case_key(const ExploreCase& explore_case) {
  return case_file_text(to_case_file(explore_case), "");
}

// The shared state of one loop, under mutex.
struct LoopState {
  std::mutex mutex;
  std::condition_variable done;
  int64_t next_run = 1;
  int threads_running = 0;
  // Counted in the order the runs finish, over all threads together, not by run number.
  int failures_in_a_row = 0;
  bool stop = false;
  LoopTotals totals;
};

// Shrinks the case of run, judged not serializable in first, to what still fails twice running.
FoundCase shrink_found(const LoopSettings& settings, const CaseJudge& judge, int job, int64_t run,
                       const ExploreCase& original, const JudgedCase& first) {
  // The last failing judgement of each case text tried: the one kept last has failed on its
  // last runs, so its entry is a NOT serializable run of exactly that case.
  std::map<std::string, JudgedCase> failing;
  int64_t runs = 0;
  auto fails = [&](const ExploreCase& candidate) {
    // Past the limit a candidate is answered as not failing without a judge run, so the shrink can
    // accept nothing more.
    if (runs >= settings.max_shrink_runs) return false;
    ++runs;
    conctest::CaseFile file = to_case_file(candidate);
    JudgedCase judged = judge(file, job);
    if (judged.verdict != CaseVerdict::NOT_SERIALIZABLE) return false;
    failing[case_key(candidate)] = std::move(judged);
    return true;
  };
  ShrinkOutcome outcome = shrink_case(original, fails, settings.runs_per_candidate);
  FoundCase found;
  found.run = run;
  found.original = original;
  found.smallest = outcome.smallest;
  auto kept = failing.find(case_key(outcome.smallest));
  // The original itself may never have been tried as a candidate; its failing run is then first.
  found.judged = kept != failing.end() ? kept->second : first;
  // The case written is the one whose failing run this is: in the order that run took.
  ExploreCase as_run = found.smallest;
  as_run.order = found.judged.order_run;
  // An order that does not fit the case leaves the shrunk one's own. Two sessions of one step each
  // need six entries, begin and end included: 1, 1, 1, 0, 0, 0 if the second ran first.
  if (order_is_complete(as_run)) found.smallest = as_run;
  found.shrink_runs = runs;
  found.shrink_candidates = outcome.candidates;
  return found;
}

void work(const LoopSettings& settings, const CaseJudge& judge, int job,
          const FoundSink& found_sink, Clock::time_point start, LoopState& state,
          std::mutex& found_mutex) {
  for (;;) {
    int64_t run = 0;
    {
      // The checks and the taking of the number are one critical section, so no two threads get
      // the same run.
      std::lock_guard<std::mutex> lock(state.mutex);
      bool out_of_time = settings.time_limit_ms >= 0 && ms_since(start) >= settings.time_limit_ms;
      if (state.stop || out_of_time || state.next_run > settings.runs) break;
      run = state.next_run++;
    }
    // The case depends on the seed and run number alone, so the number of threads does not change
    // what a run draws.
    ExploreRandom random(run_seed(settings.seed, static_cast<uint64_t>(run)));
    ExploreCase drawn = generate_case(settings.shape, random);
    JudgedCase judged = judge(to_case_file(drawn), job);
    if (judged.verdict == CaseVerdict::NOT_SERIALIZABLE) {
      FoundCase found = shrink_found(settings, judge, job, run, drawn, judged);
      std::lock_guard<std::mutex> lock(found_mutex);
      found_sink(found);
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    LoopTotals& totals = state.totals;
    ++totals.runs;
    switch (judged.verdict) {
      case CaseVerdict::SERIALIZABLE:
        ++totals.serializable;
        break;
      case CaseVerdict::NOT_SERIALIZABLE:
        ++totals.not_serializable;
        break;
      case CaseVerdict::UNDECIDED:
        ++totals.undecided;
        break;
      case CaseVerdict::FAILED:
        ++totals.failed;
        // The first failure to finish, which with several threads need not be the lowest run
        // number.
        if (totals.first_error.empty()) {
          totals.first_error = "run " + std::to_string(run) + ": " + judged.error;
        }
        state.stop = ++state.failures_in_a_row >= MAX_FAILURES_IN_A_ROW;
        break;
    }
    if (judged.verdict != CaseVerdict::FAILED) state.failures_in_a_row = 0;
    // Counted beside the verdict: an undecided run with a step given up adds to both counts.
    if (judged.given_up && judged.verdict != CaseVerdict::NOT_SERIALIZABLE) ++totals.given_up;
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  --state.threads_running;
  state.done.notify_all();
}

}  // namespace

LoopTotals run_exploration(const LoopSettings& settings, const CaseJudge& judge,
                           const FoundSink& found, const ProgressSink& progress) {
  Clock::time_point start = Clock::now();
  LoopState state;
  std::mutex found_mutex;
  std::vector<std::thread> threads;
  // Set before any thread starts, so that the wait below cannot see zero while workers are still
  // to come.
  state.threads_running = settings.jobs;
  for (int job = 1; job <= settings.jobs; ++job) {
    threads.emplace_back(work, std::cref(settings), std::cref(judge), job, std::cref(found), start,
                         std::ref(state), std::ref(found_mutex));
  }
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    while (state.threads_running > 0) {
      auto interval = std::chrono::milliseconds(settings.progress_interval_ms);
      // True once the last worker has left; false when the interval ran out, which is when
      // progress is due.
      if (state.done.wait_for(lock, interval, [&] { return state.threads_running == 0; })) break;
      LoopTotals snapshot = state.totals;
      snapshot.elapsed_ms = ms_since(start);
      // The callback gets a copy and runs unlocked, so a slow one does not hold up the workers.
      lock.unlock();
      progress(snapshot);
      lock.lock();
    }
  }
  for (std::thread& thread : threads) thread.join();
  LoopTotals totals = state.totals;
  totals.elapsed_ms = ms_since(start);
  totals.stopped = state.stop;
  return totals;
}

}  // namespace explore

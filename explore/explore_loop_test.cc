// The loop on a fake judge: every run judged once, the cases found shrunk and handed on whatever
// the number of threads, a run that cannot be judged stopping the loop, the time limit.

#include "explore/explore_loop.h"
#include "explore/judge_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace explore {

namespace {

// The sessions of file that update row 1 with a new value.
int writers_of_row_1(const conctest::CaseFile& file) {
  std::set<size_t> sessions;
  for (const conctest::CaseStep& step : file.steps) {
    for (const std::string& sql : step.sqls) {
      if (sql.find("update conctest_explore_t set value = ") == 0 &&
          sql.find("+") == std::string::npos && sql.find("where id = 1;") != std::string::npos) {
        sessions.insert(step.session);
      }
    }
  }
  return static_cast<int>(sessions.size());
}

// A fake judge: NOT serializable when two sessions write row 1, else serializable. Thread-safe.
JudgedCase two_writers_judge(const conctest::CaseFile& file, int job) {
  EXPECT_GE(job, 1);
  JudgedCase judged;
  judged.verdict =
      writers_of_row_1(file) >= 2 ? CaseVerdict::NOT_SERIALIZABLE : CaseVerdict::SERIALIZABLE;
  // The step count includes begin and the end of each session, which lets a test tell the size of
  // the case that was judged.
  judged.transcript = "a transcript of " + std::to_string(file.steps.size()) + " steps\n";
  return judged;
}

LoopSettings settings_for(int jobs, int64_t runs) {
  LoopSettings settings;
  settings.seed = 20261221;
  settings.shape.sessions = 3;
  settings.runs = runs;
  settings.jobs = jobs;
  // A very short interval, so that even brief loops call the progress callback.
  settings.progress_interval_ms = 1;
  return settings;
}

// What one loop returned and handed on, with the finds keyed by run number. The atomic member
// makes it impossible to copy, so explore fills in a result the caller owns.
struct LoopResult {
  LoopTotals totals;
  std::map<int64_t, FoundCase> found;
  std::atomic<int64_t> progress_calls{0};
};

void explore(const LoopSettings& settings, const CaseJudge& judge, LoopResult& result) {
  result.totals = run_exploration(
      settings, judge,
      [&](const FoundCase& found) {
        // The map is changed from worker threads without a lock of its own; this relies on
        // run_exploration making one sink call at a time. A second find for the same run would be
        // overwritten silently, hence the check.
        EXPECT_EQ(result.found.count(found.run), 0u);
        result.found[found.run] = found;
      },
      [&](const LoopTotals&) { ++result.progress_calls; });
}

TEST(ExploreLoop, EveryRunIsJudgedAndTheCasesFoundAreShrunkWhateverTheThreads) {
  const int64_t runs = 300;
  // The runs whose drawn case the fake judge finds, drawn here on their own.
  std::set<int64_t> expected;
  for (int64_t run = 1; run <= runs; ++run) {
    // A new generator for each run, seeded just as a worker does it, so the expected set does not
    // depend on the loop under test.
    ExploreRandom random(run_seed(20261221, static_cast<uint64_t>(run)));
    if (writers_of_row_1(to_case_file(generate_case(settings_for(1, runs).shape, random))) >= 2) {
      expected.insert(run);
    }
  }
  // Makes sure the seed gives several finds; with none, the checks inside the loop below would
  // pass without testing anything.
  ASSERT_GT(expected.size(), 3u);
  std::map<int64_t, std::string> first_smallest;
  // The pass with one job fills first_smallest and the pass with four compares against it, so the
  // order matters.
  for (int jobs : {1, 4}) {
    LoopResult result;
    explore(settings_for(jobs, runs), two_writers_judge, result);
    EXPECT_EQ(result.totals.runs, runs);
    EXPECT_EQ(result.totals.not_serializable, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(result.totals.serializable + result.totals.not_serializable, runs);
    EXPECT_EQ(result.totals.failed, 0);
    std::set<int64_t> found_runs;
    for (const auto& [run, found] : result.found) {
      found_runs.insert(run);
      // Shrunk to the two writers of row 1, one write step each, and no row.
      ASSERT_EQ(found.smallest.sessions.size(), 2u) << "run " << run;
      for (const ExploreTransaction& transaction : found.smallest.sessions) {
        ASSERT_EQ(transaction.steps.size(), 1u);
        EXPECT_EQ(transaction.steps[0].kind, StepKind::WRITE);
        EXPECT_EQ(transaction.steps[0].id, 1);
      }
      EXPECT_TRUE(found.smallest.rows.empty());
      EXPECT_EQ(found.judged.verdict, CaseVerdict::NOT_SERIALIZABLE);
      // Two sessions of begin, one write and an end make 6 steps, so the judgement handed on
      // belongs to a case of the shrunk size.
      EXPECT_EQ(found.judged.transcript, "a transcript of 6 steps\n");
      EXPECT_GT(found.shrink_runs, 0);
      std::string steps = step_sql(found.smallest.sessions[0].steps[0]) +
                          step_sql(found.smallest.sessions[1].steps[0]);
      if (jobs == 1) {
        first_smallest[run] = steps;
      } else {
        EXPECT_EQ(first_smallest[run], steps) << "run " << run;
      }
    }
    EXPECT_EQ(found_runs, expected) << jobs << " jobs";
  }
}

TEST(ExploreLoop, EachThreadHasAJobNumberOfItsOwn) {
  // The judge is called from several threads at once, so the map needs a lock.
  std::mutex mutex;
  std::map<std::thread::id, std::set<int>> jobs_of_thread;
  auto recording_judge = [&](const conctest::CaseFile& file, int job) {
    // Gives all three threads time to take runs; without it one thread could finish the 60 before
    // another has started, and its job number would be absent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(mutex);
    jobs_of_thread[std::this_thread::get_id()].insert(job);
    return two_writers_judge(file, job);
  };
  LoopResult result;
  explore(settings_for(3, 60), recording_judge, result);
  std::set<int> jobs;
  for (const auto& [thread, its_jobs] : jobs_of_thread) {
    ASSERT_EQ(its_jobs.size(), 1u);
    // The insert fails when another thread has already used the same job number.
    EXPECT_TRUE(jobs.insert(*its_jobs.begin()).second);
  }
  EXPECT_EQ(jobs, (std::set<int>{1, 2, 3}));
}

TEST(ExploreLoop, ARunThatCannotBeJudgedIsCountedAndTheLoopGoesOn) {
  std::atomic<int64_t> calls{0};
  auto judge_failing_once = [&](const conctest::CaseFile& file, int job) {
    JudgedCase judged = two_writers_judge(file, job);
    // The counter is shared and atomic, so exactly one call sees 5, whichever thread makes it.
    if (++calls == 5) {
      judged.verdict = CaseVerdict::FAILED;
      judged.error = "judge: cannot replay: no reply within 4000 ms";
    }
    return judged;
  };
  LoopSettings settings = settings_for(2, 100);
  settings.shape.sessions = 1;  // nothing is found, so every call is a run's
  LoopResult result;
  explore(settings, judge_failing_once, result);
  EXPECT_EQ(result.totals.runs, 100);
  // One failure is below MAX_FAILURES_IN_A_ROW, so all 100 runs are made and the other 99 are
  // serializable.
  EXPECT_EQ(result.totals.failed, 1);
  EXPECT_EQ(result.totals.serializable, 99);
  EXPECT_FALSE(result.totals.stopped);
  // Only the form "run N: " is checked, not N, because with two threads the fifth judge call need
  // not belong to run 5.
  EXPECT_NE(result.totals.first_error.find(": judge: cannot replay"), std::string::npos);
  EXPECT_EQ(result.totals.first_error.rfind("run ", 0), 0u);
}

TEST(ExploreLoop, RunsThatCannotBeJudgedThreeTimesInARowStopTheLoop) {
  std::atomic<int64_t> calls{0};
  auto judge_failing_from_5 = [&](const conctest::CaseFile& file, int job) {
    JudgedCase judged = two_writers_judge(file, job);
    if (++calls >= 5) {
      judged.verdict = CaseVerdict::FAILED;
      judged.error = "cannot connect to /nowhere: No such file or directory";
    }
    return judged;
  };
  LoopSettings settings = settings_for(2, 1000);
  // With one session the fake judge can never see two writers, so no shrink adds to the calls
  // counted.
  settings.shape.sessions = 1;
  LoopResult result;
  explore(settings, judge_failing_from_5, result);
  EXPECT_TRUE(result.totals.stopped);
  EXPECT_GE(result.totals.failed, MAX_FAILURES_IN_A_ROW);
  EXPECT_LE(result.totals.failed, MAX_FAILURES_IN_A_ROW + 1);  // the other thread's run under way
  // Calls 1 to 4 are the only ones that pass, and a run already under way is still counted when
  // the loop stops.
  EXPECT_EQ(result.totals.serializable, 4);
  EXPECT_NE(result.totals.first_error.find(": cannot connect to /nowhere"), std::string::npos);
}

TEST(ExploreLoop, NoRunStartsAfterTheTimeLimit) {
  auto slow_judge = [](const conctest::CaseFile& file, int job) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    JudgedCase judged = two_writers_judge(file, job);
    // Replaces the fake verdict, so nothing is shrunk and each run also counts as given up, which
    // the loop does not do for a NOT serializable run.
    judged.verdict = CaseVerdict::UNDECIDED;
    judged.given_up = true;
    return judged;
  };
  // A run limit far out of reach, so that only the time limit can end the loop.
  LoopSettings settings = settings_for(2, 1'000'000);
  settings.time_limit_ms = 200;
  LoopResult result;
  explore(settings, slow_judge, result);
  EXPECT_GT(result.totals.runs, 2);
  // At 20 ms or more a run, each thread can start at most 10 runs within 200 ms, so two threads
  // make at most 20. The bounds are wide to allow for a busy machine.
  EXPECT_LT(result.totals.runs, 100);
  EXPECT_EQ(result.totals.undecided, result.totals.runs);
  EXPECT_EQ(result.totals.given_up, result.totals.runs);
  // The elapsed time includes runs that were under way when the limit passed, so it may exceed 200
  // ms.
  EXPECT_LT(result.totals.elapsed_ms, 2000);
  // Every millisecond while the runs go on.
  EXPECT_GT(result.progress_calls.load(), 20);
}

TEST(ExploreLoop, AShrinkStopsAtItsRunLimit) {
  LoopSettings settings = settings_for(1, 200);
  // Too few runs for most shrinks to finish: from the fourth candidate run on, the loop answers
  // "does not fail" without calling the judge.
  settings.max_shrink_runs = 3;
  LoopResult result;
  explore(settings, two_writers_judge, result);
  ASSERT_FALSE(result.found.empty());
  for (const auto& [run, found] : result.found) {
    EXPECT_LE(found.shrink_runs, 3);
    // Holds even if no smaller case failed within the 3 runs, because the judgement of the drawn
    // case is then used.
    EXPECT_EQ(found.judged.verdict, CaseVerdict::NOT_SERIALIZABLE);
  }
}

}  // namespace

}  // namespace explore

namespace explore {

namespace {

// The case written is in the order its failing run took: a judge that ran the sessions one
// after another (the last first) has the found case's order say so; an order that does not fit
// the case (a judge that did not tell) leaves the drawn one.
TEST(ExploreLoop, TheCaseFoundIsInTheOrderItsRunTook) {
  for (bool told : {true, false}) {
    CaseJudge judge = [told](const conctest::CaseFile& file, int job) {
      JudgedCase judged = two_writers_judge(file, job);
      if (told) {
        for (size_t session = file.sessions.size(); session-- > 0;) {
          for (const conctest::CaseStep& step : file.steps) {
            if (step.session == session) judged.order_run.push_back(session);
          }
        }
      }
      return judged;
    };
    LoopResult result;
    explore(settings_for(1, 300), judge, result);
    ASSERT_FALSE(result.found.empty());
    for (const auto& [run, found] : result.found) {
      std::vector<size_t> last_first;
      for (size_t session = found.smallest.sessions.size(); session-- > 0;) {
        last_first.insert(last_first.end(), found.smallest.sessions[session].steps.size() + 2,
                          session);
      }
      if (told) {
        EXPECT_EQ(found.smallest.order, last_first) << run;
      } else {
        EXPECT_TRUE(order_is_complete(found.smallest)) << run;
      }
    }
  }
}

// The order of a run read from its transcript: one session per step line, whatever else is there.
TEST(ExploreLoop, TheOrderRunIsReadFromTheStepLines) {
  EXPECT_EQ(sessions_of_steps("permutation 1 of 1: s1_begin s2_begin\n"
                              "step s2_begin: begin;\nOK\n"
                              "step s1_begin: begin;\nOK\n"
                              "... step s1_1 waiting\n"
                              "step s12_1: select 1;\nstep sx_1: no\nstep s1_commit: commit;\n"),
            (std::vector<size_t>{1, 0, 11, 0}));
}

}  // namespace

}  // namespace explore

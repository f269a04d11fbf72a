/*
 * Runs cases on a pool of threads and turns each run into a verdict. Workers draw case indexes
 * from a shared counter and store finished outcomes in slots guarded by a mutex, while the calling
 * thread waits for the slots in order and reports them. For each case a fresh server is started,
 * used and stopped, unless the settings name no server command. The run's result then passes
 * through take_result, which has judge compare it with the expected file or record it, and lets
 * the judge's own verdict override a match.
 */
#include "suite/suite_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "common/whole_file.h"
#include "launch/server_process.h"

namespace suite {

namespace {

// The steady clock is not moved by changes of the system time. The cast drops fractions: 1.9 ms
// gives 1.
int64_t milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The text without its lines that start with "judge: ".
std::string without_judge_lines(const std::string& text) {
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line feed belongs to its line, so a dropped line leaves no blank one: "a\njudge: x\nb"
    // becomes "a\nb". A last line without a line feed ends at the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(start, 7, "judge: ") != 0) kept.append(text, start, end - start);
    start = end;
  }
  return kept;
}

// Judges a complete run's transcript against the expected file, recording it when asked. A
// judged run's transcript is compared without the judge's lines on either side, and passes when
// the case has no expected file.
void judge(CaseOutcome& outcome, bool record, bool judged) {
  bool found = false;
  common::Status read =
      common::read_whole_file(outcome.suite_case.expected_path, outcome.expected, found);
  if (!read.ok()) {
    outcome.verdict = CaseVerdict::COULD_NOT_RUN;
    outcome.problem = read.message();
    return;
  }
  bool same = judged
                  ? without_judge_lines(outcome.expected) == without_judge_lines(outcome.transcript)
                  : outcome.expected == outcome.transcript;
  // found is needed beside same: without an expected file, an equal comparison must not pass as a
  // match.
  if (found && same) {
    outcome.verdict = CaseVerdict::PASSED;
    return;
  }
  bool is_new = !found;
  if (is_new && judged && !record) {
    // A judged case needs no expected file: the judge's verdict alone decides then.
    outcome.verdict = CaseVerdict::PASSED;
    return;
  }
  if (!record) {
    outcome.verdict = is_new ? CaseVerdict::NEW : CaseVerdict::DIFFERS;
    return;
  }
  // The whole transcript is written, judge's lines included, although a judged comparison ignores
  // them. outcome.expected keeps the old text, which the report's diff of a changed case needs.
  common::Status written =
      common::write_whole_file(outcome.suite_case.expected_path, outcome.transcript);
  if (!written.ok()) {
    outcome.verdict = CaseVerdict::COULD_NOT_RUN;
    outcome.problem = written.message();
    return;
  }
  outcome.verdict = is_new ? CaseVerdict::RECORDED_NEW : CaseVerdict::RECORDED_CHANGED;
}

// Takes the run's result: a run that could not go on is a case that could not run, any other
// is judged; a verdict that is not the one the case expects fails it whatever its transcript.
void take_result(CaseOutcome& outcome, CaseRunResult& result, bool record) {
  outcome.transcript = std::move(result.transcript);
  // The verdict keeps its initial value here, which the tests see as COULD_NOT_RUN, and the
  // expected file is neither read nor written. Status 3 goes on to be judged like 0.
  if (result.status == 1) {
    outcome.problem = result.error;
    return;
  }
  judge(outcome, record, result.judged);
  // judge_passed is true by default, so runs without a judge end here. A file that could not be
  // read or written keeps its own verdict and problem.
  if (result.judge_passed || outcome.verdict == CaseVerdict::COULD_NOT_RUN) return;
  // Must come before the next assignment, which overwrites the verdict it is derived from.
  outcome.expected_differs =
      outcome.verdict == CaseVerdict::DIFFERS || outcome.verdict == CaseVerdict::RECORDED_CHANGED;
  outcome.verdict = CaseVerdict::JUDGED_OTHERWISE;
  outcome.judge_report = result.judge_report;
  // A differing transcript is a failure of its own, so the case then no longer counts as merely
  // untested and the exit status becomes 1 instead of 3.
  outcome.judge_untested = result.judge_untested && !outcome.expected_differs;
}

}  // namespace

CaseOutcome run_one_case(const SuiteCase& suite_case, const SuiteSettings& settings,
                         const CaseRunner& run_case, launch::ServerRegistry& registry) {
  CaseOutcome outcome;
  outcome.suite_case = suite_case;
  auto start = std::chrono::steady_clock::now();
  if (settings.server_command.empty()) {
    CaseRunResult result = run_case(suite_case.path, "");
    outcome.elapsed_ms = milliseconds_since(start);
    take_result(outcome, result, settings.record);
    return outcome;
  }

  launch::ServerProcess server(registry);
  common::Status started = server.start(settings.server_command, settings.server_output_limit);
  // One status carries either failure, so a server that did not start is not waited for.
  if (started.ok()) started = server.wait_until_ready(settings.ready_timeout_ms);
  if (!started.ok()) {
    server.stop(settings.stop_grace_ms);
    outcome.elapsed_ms = milliseconds_since(start);
    outcome.problem = "server did not start: " + started.message();
    outcome.server_output = server.output_tail(SERVER_OUTPUT_LINES, false);
    return outcome;
  }
  CaseRunResult result = run_case(suite_case.path, server.socket_path());
  // Asked before stop: afterwards the server is gone in any case, and one that died during the run
  // could not be told from one stopped here.
  bool server_ended = server.has_exited();
  std::string ended_how = server_ended ? server.exit_description() : "";
  server.stop(settings.stop_grace_ms);
  // With a fresh server the time includes its start, the wait for its socket and its stop.
  outcome.elapsed_ms = milliseconds_since(start);
  // A dead server fails the case even when the transcript matches, and nothing is recorded. The
  // run's own error, if any, follows on a second line.
  if (server_ended) {
    outcome.transcript = std::move(result.transcript);
    outcome.problem = "the server ended during the case (" + ended_how + ")";
    if (result.status == 1) outcome.problem += "\n" + result.error;
  } else {
    take_result(outcome, result, settings.record);
  }
  // Only a failed case shows what its server wrote.
  if (outcome.verdict == CaseVerdict::DIFFERS || outcome.verdict == CaseVerdict::COULD_NOT_RUN) {
    outcome.server_output = server.output_tail(SERVER_OUTPUT_LINES, true);
  }
  return outcome;
}

std::vector<CaseOutcome> run_suite(const std::vector<SuiteCase>& cases,
                                   const SuiteSettings& settings, const CaseRunner& run_case,
                                   launch::ServerRegistry& registry,
                                   const std::function<void(const CaseOutcome&)>& on_outcome) {
  std::vector<std::optional<CaseOutcome>> done(cases.size());
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<size_t> next_case{0};

  auto work = [&] {
    for (;;) {
      // The atomic increment gives each worker a different index; one past the end tells it to
      // finish.
      size_t index = next_case.fetch_add(1);
      if (index >= cases.size()) return;
      // Runs outside the lock, so that cases overlap; only storing the outcome is guarded.
      CaseOutcome outcome = run_one_case(cases[index], settings, run_case, registry);
      std::lock_guard<std::mutex> lock(mutex);
      done[index] = std::move(outcome);
      finished.notify_all();
    }
  };
  // At least one worker even for jobs of 0 or less, and no more than there are cases: 8 jobs for 3
  // cases start 3 threads, and no cases start none.
  size_t worker_count = std::min<size_t>(std::max(settings.jobs, 1), cases.size());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < worker_count; ++i) workers.emplace_back(work);

  std::vector<CaseOutcome> outcomes;
  for (size_t index = 0; index < cases.size(); ++index) {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done[index].has_value(); });
    outcomes.push_back(*done[index]);
    // Released before the callback, so that a slow report does not keep workers from storing their
    // outcomes.
    lock.unlock();
    on_outcome(outcomes.back());
  }
  // The workers use this function's locals by reference, so they must have ended before it
  // returns.
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

}  // namespace suite

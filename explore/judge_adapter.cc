/*
 * Runs one case against a job's server and reduces the outcome to the JudgedCase that the
 * exploration loop works with. server_case_judge returns the callable; each call builds its own
 * options, runs and judges the case, and hands the results to judged_case_from. That function
 * sorts out runs that tested nothing before it translates the verdict, and uses sessions_of_steps
 * to recover from the transcript the order in which the sessions' steps ran. Calls share only the
 * server list, which is held by reference.
 */
#include "explore/judge_adapter.h"

#include <cctype>
#include <utility>

namespace explore {

std::vector<size_t> sessions_of_steps(const std::string& transcript) {
  std::vector<size_t> sessions;
  size_t start = 0;
  while (start < transcript.size()) {
    size_t end = transcript.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = transcript.size();
    if (transcript.compare(start, 6, "step s") == 0) {
      size_t at = start + 6, number = 0;
      bool digits = false;
      // The cast matters because isdigit is undefined for a negative char, which a byte above 127
      // can be.
      while (at < end && std::isdigit(static_cast<unsigned char>(transcript[at]))) {
        number = number * 10 + static_cast<size_t>(transcript[at++] - '0');
        digits = true;
      }
      // Requiring a number above 0 keeps the subtraction from wrapping around. "step s2_read: ..."
      // gives 1, while "step s0_x" and "step s_x" are passed over.
      if (digits && number > 0 && at < end && transcript[at] == '_') sessions.push_back(number - 1);
    }
    start = end + 1;
  }
  return sessions;
}

JudgedCase judged_case_from(int status, std::string transcript,
                            const std::vector<judge::PermutationJudgement>& judgements,
                            const std::string& error) {
  JudgedCase judged;
  // The order has to be read before the next line moves the transcript away.
  judged.order_run = sessions_of_steps(transcript);
  judged.transcript = std::move(transcript);
  // The check for an empty list also guards the front() below, which needs at least one judgement.
  if (status == conctest::RUN_FAILED || judgements.empty()) {
    judged.verdict = CaseVerdict::FAILED;
    judged.error = error.empty() ? "the run gave no verdict" : error;
    return judged;
  }
  const judge::PermutationJudgement& judgement = judgements.front();
  if (judgement.refused) {
    // The server took nothing of the case as meant (a refused setup or begin): like a run that
    // could not be made, three in a row stop the loop.
    judged.verdict = CaseVerdict::FAILED;
    judged.error = "the run tested nothing: " + judgement.undecided_reason;
    return judged;
  }
  switch (judgement.verdict) {
    case judge::Verdict::SERIALIZABLE:
      judged.verdict = CaseVerdict::SERIALIZABLE;
      break;
    case judge::Verdict::NOT_SERIALIZABLE:
      judged.verdict = CaseVerdict::NOT_SERIALIZABLE;
      break;
    case judge::Verdict::UNDECIDED:
      judged.verdict = CaseVerdict::UNDECIDED;
      break;
  }
  // Giving up is recorded beside the verdict and does not replace it, so an incomplete run can
  // still carry any of the three verdicts.
  judged.given_up = judgement.run_status == conctest::RUN_INCOMPLETE;
  for (const std::string& line : judgement.lines) judged.verdict_text += line + "\n";
  if (judgement.difference) judged.seen = judgement.difference->seen;
  return judged;
}

CaseJudge server_case_judge(const std::vector<judge::ServerSource>& servers, int64_t wait_ms,
                            const conctest::BlockedProbeStatements& probe,
                            const judge::JudgeOptions& judge_options) {
  // The probe and judge options are copied into the closure, but the servers are only referenced,
  // so the vector must stay alive as long as the judge.
  return [&servers, wait_ms, probe, judge_options](const conctest::CaseFile& file, int job) {
    judge::JudgedRunOptions options;
    options.run.probe = probe;
    // Jobs count from 1. With at(), a job outside the list throws instead of reading past the end.
    options.servers = &servers.at(static_cast<size_t>(job) - 1);
    options.run.wait_ms = wait_ms;
    options.run.reorder_around_waits = true;
    options.judge = judge_options;
    options.run.diagnostics = nullptr;
    std::string transcript;
    std::vector<judge::PermutationJudgement> judgements;
    conctest::RunResult run = judge::run_and_judge_case(file, options, transcript, judgements);
    return judged_case_from(run.outcome, std::move(transcript), judgements, run.status.message());
  };
}

}  // namespace explore

/*
 * Runs one catalogue case through the judge and condenses what comes back. run_anomaly_test()
 * reads the case and its signature, puts in the caller's begin statement, runs and judges the
 * permutations, and has summarize_judgement() reduce each judgement to plain data. A failure to
 * read or run returns as a status, while an anomaly that shows is an ordinary outcome with a good
 * status.
 */
#include "isolation/anomaly_run.h"

#include <optional>

#include "common/whole_file.h"
#include "conctest/begin_statement.h"
#include "conctest/case_reader.h"

namespace isolation {

PermutationSummary summarize_judgement(const judge::PermutationJudgement& judgement,
                                       const conctest::CaseFile& file,
                                       const AnomalySignature& signature,
                                       const std::vector<std::string>& error_prefixes) {
  PermutationSummary summary;
  // Worked out for each judgement whatever its verdict; anomaly_result() later combines the two.
  summary.shows_anomaly = signature_shown(signature, file, judgement.streams, error_prefixes);
  summary.not_runnable_step = judgement.not_runnable_step;
  switch (judgement.verdict) {
    case judge::Verdict::SERIALIZABLE:
      summary.verdict = PermutationVerdict::SERIALIZABLE;
      break;
    case judge::Verdict::NOT_SERIALIZABLE:
      summary.verdict = PermutationVerdict::NOT_SERIALIZABLE;
      break;
    case judge::Verdict::UNDECIDED:
      summary.verdict = PermutationVerdict::UNDECIDED;
      break;
  }
  summary.committed = judgement.counts.committed;
  summary.aborted = judgement.counts.aborted;
  summary.rolled_back = judgement.counts.rolled_back;
  summary.unfinished = judgement.counts.unfinished;
  summary.waited = judgement.any_step_waited;
  // Any other run status makes the permutation incomplete, which keeps a serializable verdict from
  // counting as prevention.
  summary.complete = judgement.run_status == conctest::RUN_COMPLETE;
  for (const judge::NamedTransaction& transaction : judgement.order) {
    summary.order.push_back(transaction.name);
  }
  summary.judge_lines = judgement.lines;
  summary.undecided_reason = judgement.undecided_reason;
  return summary;
}

common::Status run_anomaly_test(const std::string& name, const std::string& path,
                                const AnomalyRunOptions& options, AnomalyOutcome& outcome) {
  // Clears what an earlier run left, so after an early failure the outcome holds the name and no
  // permutations.
  outcome = AnomalyOutcome{};
  outcome.name = name;
  conctest::CaseFile file;
  if (common::Status read = conctest::read_case_file(path, file); !read.ok()) return read;
  std::string text;
  bool found = false;
  if (common::Status read = common::read_whole_file(path, text, found); !read.ok()) return read;
  AnomalySignature signature;
  if (common::Status read = read_signature(text, file, signature); !read.ok()) {
    // read_signature() gets the text but not the path, so the path is added to its message here.
    return common::Status::failure(path + ": " + read.message());
  }
  // Done after the signature is read, which therefore sees the case with its own begin statements.
  conctest::replace_begin_statements(file, options.begin);

  judge::JudgedRunOptions judged;
  judged.servers = options.servers;
  judged.run.wait_ms = options.wait_ms;
  judged.run.probe = options.probe;
  // An empty list keeps the judge's own prefixes. The summaries below take the list from judged,
  // so the signature check and the judge recognize errors by the same prefixes.
  if (!options.error_prefixes.empty()) judged.judge.error_prefixes = options.error_prefixes;
  judged.judge.final_sqls = options.final_sqls;
  judged.run.diagnostics = nullptr;  // every report is in the transcript, shown with -v
  std::vector<judge::PermutationJudgement> judgements;
  const conctest::RunResult result =
      judge::run_and_judge_case(file, judged, outcome.transcript, judgements);
  if (result.outcome == conctest::RUN_FAILED) return result.status;
  for (const judge::PermutationJudgement& judgement : judgements) {
    outcome.permutations.push_back(
        summarize_judgement(judgement, file, signature, judged.judge.error_prefixes));
  }
  return common::Status();
}

}  // namespace isolation

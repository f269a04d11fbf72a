/*
 * Makes the function that runs one case file for the suite, in one of two forms chosen once from
 * options.judge. The plain form runs the case and returns its transcript and status. The judging
 * form also has its permutations judged, then compares the verdicts with what the case's first
 * line says to expect. In both, a case that cannot be read ends early with status 1 and the
 * reader's message.
 */
#include "suite/conctest_case_runner.h"

#include <memory>
#include <vector>

#include "common/whole_file.h"
#include "conctest/case_file.h"
#include "conctest/case_reader.h"
#include "conctest/case_run.h"
#include "judge/judged_run.h"

namespace suite {

namespace {

// The judgement's lines, the first behind "permutation K: ".
std::string report_of(const judge::PermutationJudgement& judgement) {
  // Permutations are numbered from 0 inside and from 1 in the report.
  std::string text = "permutation " + std::to_string(judgement.permutation + 1) + ": ";
  for (const std::string& line : judgement.lines) text += line + "\n";
  return text;
}

// Whether the judgements are what the case expects; report says why not.
bool judged_as_expected(const std::vector<judge::PermutationJudgement>& judgements,
                        bool not_serializable, std::string& report) {
  // A marked case needs just one permutation that is not serializable; if there is none, all
  // judgements are reported, as each of them missed.
  if (not_serializable) {
    for (const judge::PermutationJudgement& judgement : judgements) {
      if (judgement.verdict == judge::Verdict::NOT_SERIALIZABLE) return true;
    }
    report = std::string("the case is marked '") + JUDGE_NOT_SERIALIZABLE_MARK +
             "', but no permutation is:\n";
    for (const judge::PermutationJudgement& judgement : judgements) report += report_of(judgement);
    return false;
  }
  for (const judge::PermutationJudgement& judgement : judgements) {
    if (judgement.verdict != judge::Verdict::SERIALIZABLE) report += report_of(judgement);
  }
  // The answer is read from the report itself, so the caller must pass it in empty.
  return report.empty();
}

// Whether the judgements that are not serializable are all undecided for want of a run that
// tested something (judge::PermutationJudgement::incomplete), with at least one such.
bool untested_only(const std::vector<judge::PermutationJudgement>& judgements) {
  // Stays false when all permutations are serializable, so a marked case that failed for that
  // reason counts as a real mismatch, not as untested.
  bool any = false;
  for (const judge::PermutationJudgement& judgement : judgements) {
    if (judgement.verdict == judge::Verdict::SERIALIZABLE) continue;
    if (judgement.verdict != judge::Verdict::UNDECIDED || !judgement.incomplete) return false;
    any = true;
  }
  return any;
}

}  // namespace

bool expects_not_serializable(const std::string& case_text) {
  const std::string mark = JUDGE_NOT_SERIALIZABLE_MARK;
  if (case_text.compare(0, mark.size(), mark) != 0) return false;
  // Only white space may follow the mark on its line, so "# judge: not serializable here" does not
  // count; '\r' is accepted for files with CRLF line ends.
  for (size_t i = mark.size(); i < case_text.size() && case_text[i] != '\n'; ++i) {
    if (case_text[i] != ' ' && case_text[i] != '\t' && case_text[i] != '\r') return false;
  }
  return true;
}

// The returned function holds copies of the settings it needs, so options need not outlive it.
CaseRunner conctest_case_runner(const SuiteOptions& options, launch::ServerRegistry& registry) {
  conctest::CaseRunOptions shared;
  shared.server.unix_socket_path = options.socket_path;
  shared.server.host = options.host;
  shared.server.port = options.port;
  shared.wait_ms = options.wait_ms;
  shared.probe = options.probe;
  shared.diagnostics = nullptr;
  if (!options.judge) {
    return [shared](const std::string& case_path, const std::string& own_server_socket) {
      CaseRunResult result;
      conctest::CaseFile file;
      if (common::Status read = conctest::read_case_file(case_path, file); !read.ok()) {
        result.status = 1;
        result.error = read.message();
        return result;
      }
      conctest::CaseRunOptions run_options = shared;
      // The socket is replaced in this call's copy only, so the next case starts again from the
      // suite's own server settings.
      if (!own_server_socket.empty()) run_options.server.unix_socket_path = own_server_socket;
      conctest::RunResult run = conctest::run_case_transcript(file, run_options, result.transcript);
      result.status = run.outcome;
      result.error = run.status.message();
      return result;
    };
  }

  // Shared ownership keeps the source alive as long as the runner, and copies of the runner use
  // the same one.
  auto servers = std::make_shared<judge::ServerSource>(
      options.server_command.empty()
          ? judge::ServerSource::fixed(shared.server)
          : judge::ServerSource::from_command(options.server_command, registry, "conctest-suite"));
  judge::JudgedRunOptions judged;
  judged.run.wait_ms = options.wait_ms;
  judged.run.probe = options.probe;
  judged.run.diagnostics = nullptr;
  // Without prefixes from the user, the judge's defaults stay in force.
  if (!options.error_prefixes.empty()) judged.judge.error_prefixes = options.error_prefixes;
  judged.judge.ordered = options.ordered;
  judged.judge.final_sqls = options.final_sqls;
  // The second parameter, the case's own server socket, is ignored because the servers come from
  // the ServerSource.
  return [servers, judged](const std::string& case_path, const std::string&) {
    CaseRunResult result;
    result.judged = true;
    conctest::CaseFile file;
    if (common::Status read = conctest::read_case_file(case_path, file); !read.ok()) {
      result.status = 1;
      result.error = read.message();
      return result;
    }
    std::string text;
    bool found = false;
    // read_case_file has just read it.
    if (!common::read_whole_file(case_path, text, found).ok()) text.clear();
    judge::JudgedRunOptions run_options = judged;
    run_options.servers = servers.get();
    std::vector<judge::PermutationJudgement> judgements;
    conctest::RunResult run =
        judge::run_and_judge_case(file, run_options, result.transcript, judgements);
    const int status = run.outcome;
    result.error = run.status.message();
    // Not serializable is a verdict, not a failure to run, and may be just what a marked case
    // wants. It is therefore passed on as complete, and judge_passed tells whether it was
    // expected.
    result.status = status == judge::RUN_NOT_SERIALIZABLE ? conctest::RUN_COMPLETE : status;
    // After a failed run the judgements are not evaluated, and judge_passed keeps its initial
    // value.
    if (status != conctest::RUN_FAILED) {
      result.judge_passed =
          judged_as_expected(judgements, expects_not_serializable(text), result.judge_report);
      result.judge_untested = !result.judge_passed && untested_only(judgements);
    }
    return result;
  };
}

}  // namespace suite

#pragma once
// One catalogue test run and judged: its case read, every session's `begin` replaced by the
// --begin statement, every permutation run with waiting steps and judged on the server
// (judge/judged_run.h), and the judgements summarised as an AnomalyOutcome.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "isolation/anomaly_outcome.h"
#include "isolation/anomaly_signature.h"
#include "judge/judged_run.h"
#include "judge/server_source.h"

namespace isolation {

struct AnomalyRunOptions {
  const judge::ServerSource* servers = nullptr;  // required; must outlive the call
  int64_t wait_ms = 500;                         // -w
  std::string begin = "begin";                   // --begin
  std::vector<std::string> error_prefixes;       // empty: the judge's default
  std::vector<std::string> final_sqls;           // --final: read after each run and complete replay
  conctest::BlockedProbeStatements probe;        // --blocked: which steps wait; empty: by time
};

// The summary of one permutation's judgement of file: whether its run showed signature (with
// these error prefixes), and whether it was runnable.
PermutationSummary summarize_judgement(const judge::PermutationJudgement& judgement,
                                       const conctest::CaseFile& file,
                                       const AnomalySignature& signature,
                                       const std::vector<std::string>& error_prefixes);

// Runs and judges the test name from its case file at path, filling outcome (its transcript
// included). Fails with a one-line error: a case that cannot be read or parsed, or a run that
// failed (a server that could not be started or reached), or a case without a signature that
// reads (anomaly_signature.h).
common::Status run_anomaly_test(const std::string& name, const std::string& path,
                                const AnomalyRunOptions& options, AnomalyOutcome& outcome);

}  // namespace isolation

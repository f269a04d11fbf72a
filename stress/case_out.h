#pragma once
// An anomaly's transactions as a case file that conctest reads (docs/case-file.md): one session
// per transaction, one step per statement, the permutation in the order the server answered the
// statements, a setup that gives the keys the values the transactions first found, and the final
// read as a `# judge: final` comment line.

#include <string>

#include "common/status.h"
#include "stress/checker.h"
#include "stress/history.h"

namespace stress {

// The most case files one run writes: the first anomalies are the ones worth replaying, and a
// server without isolation shows hundreds.
constexpr size_t MAX_CASE_FILES = 100;

// The case file's text for anomaly. origin says where it came from ("seed 42", "history h.jsonl").
std::string anomaly_case(const History& history, const Anomaly& anomaly, const std::string& origin);

// Writes the case file of each anomaly (at most MAX_CASE_FILES) into dir, made when missing, as
// NAME-N.spec, N counting from 1; name is "stress-SEED" for a run, "stress" for a check.
common::Status write_anomaly_cases(const History& history, const CheckResult& result,
                                   const std::string& dir, const std::string& name,
                                   const std::string& origin, size_t& written);

}  // namespace stress

#pragma once
// What conctest-stress prints and writes: the summary line, each anomaly with the statements and
// replies of its transactions, and the JSON report.

#include <cstddef>
#include <cstdint>
#include <string>

#include "stress/checker.h"
#include "stress/history.h"

namespace stress {

// The numbers a run or a check ends with.
struct RunFigures {
  size_t transactions = 0;
  double seconds = 0;        // the run's, or the check's (reading included)
  size_t reconnects = 0;     // a run's connections given up for a missing reply
  size_t unknown_reads = 0;  // a run's replies to reads not understood
};

// 20000 -> "20,000".
std::string with_thousands(uint64_t number);

// "20,000 transactions in 4.1 s (4,878/s), 0 anomalies".
std::string summary_line(const RunFigures& figures, size_t anomalies);

// "transactions 12,000 in 3.0 s (4,000/s)", while a run goes on.
std::string progress_line(const RunFigures& figures);

// "committed 17,402, aborted 2,598, undetermined 0" and, after it, the anomalies per class.
std::string counts_line(const CheckResult& result);

// The undecided parts as one line ("undecided: 2 commits without a reply, ..."); "" when none.
// A history in which no transaction committed is undecided as a whole.
// A commit without a reply that a read showed to have committed is decided.
std::string undecided_line(const CheckResult& result, const RunFigures& figures);

// The anomaly's line, then each of its transactions with its session, outcome, statements and
// replies.
std::string anomaly_text(const History& history, const Anomaly& anomaly);

// The JSON report: the figures, the counts and every anomaly with its class, cycle, transactions
// and line.
std::string json_report(const History& history, const CheckResult& result,
                        const RunFigures& figures);

}  // namespace stress

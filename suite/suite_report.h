#pragma once
// The text report of a suite run: one line per case (with what explains a failure beneath it),
// then one summary line; and the run's exit status.

#include <cstdint>
#include <string>
#include <vector>

#include "suite/case_outcome.h"

namespace suite {

// The report of one case: "ok NAME (N ms)", "new NAME (N ms): ..." saying that --record accepts
// the transcript as the expected file, "FAIL NAME (N ms)" followed by the unified diff of
// expected against actual or by the reason it could not run (indented), "new NAME: recorded
// PATH", "changed NAME: recorded PATH" followed by the diff; then, for a failed case, the ends of
// its server's output (when there are any), each line behind "  | ". With colour, ANSI colours
// mark verdicts and diff. Names and paths are shown as shown_name gives them.
std::string format_outcome(const CaseOutcome& outcome, bool colour);

// The unified diff of outcome.expected against outcome.transcript, as shown in the report; a text
// that holds a NUL byte is binary and shows as the one line "binary, N bytes".
std::string outcome_diff(const CaseOutcome& outcome, bool colour);

// A case's name or path as the report shows it: line feed, carriage return and tab as \n, \r,
// \t, other control bytes as \xHH, so that a file name cannot break the report's lines or drive
// the terminal.
std::string shown_name(const std::string& text);

// "N cases: A ok, B failed, C new (T ms)"; with record, "N cases: A ok, B new and C changed
// recorded, D failed (T ms)". When a case failed, the line "Failed cases:" and each failed case's
// name on a line of its own, indented, come first.
std::string format_summary(const std::vector<CaseOutcome>& outcomes, bool record,
                           int64_t elapsed_ms);

// 0 when every outcome is a success (outcome_is_success); 3 when every other one is a judged case
// that failed only because a permutation decided nothing (CaseOutcome::judge_untested); else 1.
int suite_exit_status(const std::vector<CaseOutcome>& outcomes);

}  // namespace suite

#pragma once
// What happened to one case of a suite: plain data passed from the runner to the report, the
// summary and the JUnit file.

#include <cstdint>
#include <string>

#include "suite/case_discovery.h"

namespace suite {

enum class CaseVerdict {
  PASSED,            // the transcript equals the expected file
  DIFFERS,           // the transcript differs from the expected file (not recorded)
  NEW,               // no expected file (not recorded)
  RECORDED_NEW,      // --record: no expected file; it has been written
  RECORDED_CHANGED,  // --record: the expected file differed; it has been rewritten
  COULD_NOT_RUN,     // no transcript to judge: the case did not parse, its server failed, ...
  JUDGED_OTHERWISE,  // --judge: a verdict is not the one the case expects (the transcript may
                     // also differ: expected_differs)
};

struct CaseOutcome {
  SuiteCase suite_case;
  CaseVerdict verdict = CaseVerdict::COULD_NOT_RUN;
  int64_t elapsed_ms = 0;         // from the start of its server (if any) to the end of its run
  std::string problem;            // why it could not run, one or more lines; "" otherwise
  std::string expected;           // the expected file's content, when there was one
  std::string transcript;         // the actual transcript (also when incomplete)
  std::string server_output;      // the ends of its server's standard output and error, labelled;
                                  // "" without --server or when the server wrote nothing
  std::string judge_report;       // JUDGED_OTHERWISE: the verdicts that are not as expected
  bool expected_differs = false;  // JUDGED_OTHERWISE: the transcript differs from the expected
  bool judge_untested = false;    // JUDGED_OTHERWISE only because a permutation decided nothing
};

// Whether this outcome lets the suite pass (with or without --record).
inline bool outcome_is_success(const CaseOutcome& outcome) {
  return outcome.verdict == CaseVerdict::PASSED || outcome.verdict == CaseVerdict::RECORDED_NEW ||
         outcome.verdict == CaseVerdict::RECORDED_CHANGED;
}

}  // namespace suite

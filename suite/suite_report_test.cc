// The text report: each verdict's lines, the summary and the exit status.

#include "suite/suite_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace suite {

namespace {

// Expected and transcript differ in their second line under every verdict, PASSED included, so a
// test sees from the output whether the verdict, and not the texts, decides that a diff is shown.
CaseOutcome outcome(CaseVerdict verdict) {
  CaseOutcome o;
  o.suite_case = {"cases/x.case", "x", "cases/x.expected"};
  o.verdict = verdict;
  o.elapsed_ms = 42;
  o.expected = "a\nb\n";
  o.transcript = "a\nc\n";
  return o;
}

// Both texts have two lines, hence the ranges 1,2 on either side: "a" is common context, "b" is
// removed and "c" added.
const char* const DIFF = "--- cases/x.expected\n+++ x (actual)\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n";

TEST(SuiteReportTest, EachVerdictAsItsLines) {
  EXPECT_EQ(format_outcome(outcome(CaseVerdict::PASSED), false), "ok x (42 ms)\n");
  EXPECT_EQ(format_outcome(outcome(CaseVerdict::NEW), false),
            "new x (42 ms): no expected file; --record accepts this transcript as "
            "cases/x.expected\n");
  // The two recorded forms carry no time, although elapsed_ms is 42 here as well.
  EXPECT_EQ(format_outcome(outcome(CaseVerdict::RECORDED_NEW), false),
            "new x: recorded cases/x.expected\n");
  EXPECT_EQ(format_outcome(outcome(CaseVerdict::RECORDED_CHANGED), false),
            std::string("changed x: recorded cases/x.expected\n") + DIFF);
  CaseOutcome differs = outcome(CaseVerdict::DIFFERS);
  // Two lines of server output must give two prefixed lines, placed after the diff.
  differs.server_output = "server standard error (last lines):\nwarning\n";
  EXPECT_EQ(format_outcome(differs, false),
            std::string("FAIL x (42 ms)\n") + DIFF +
                "  | server standard error (last lines):\n  | warning\n");
  CaseOutcome broken = outcome(CaseVerdict::COULD_NOT_RUN);
  // The problem has no line feed at its end; the report indents it by two spaces and ends the line
  // itself.
  broken.problem = "conctest: cases/x.case:2: unknown keyword 'sesion'";
  EXPECT_EQ(format_outcome(broken, false),
            "FAIL x (42 ms)\n  conctest: cases/x.case:2: unknown keyword 'sesion'\n");
  CaseOutcome judged = outcome(CaseVerdict::JUDGED_OTHERWISE);
  // Each line of the judge's report is indented, not just the first. The texts differ here too,
  // but with expected_differs unset no diff may follow.
  judged.judge_report = "permutation 1: judge: NOT serializable: ...\njudge: reply seen:\n";
  EXPECT_EQ(
      format_outcome(judged, false),
      "FAIL x (42 ms)\n  permutation 1: judge: NOT serializable: ...\n  judge: reply seen:\n");
  // With the flag set, the same outcome gains the diff, after the judge's report and without
  // indentation.
  judged.expected_differs = true;
  EXPECT_EQ(format_outcome(judged, false),
            std::string("FAIL x (42 ms)\n  permutation 1: judge: NOT serializable: ...\n  judge: "
                        "reply seen:\n") +
                DIFF);
}

// Control bytes in a case's name cannot break the report's lines or reach the terminal; a binary
// expected file is shown by its size.
TEST(SuiteReportTest, ControlBytesInNamesAreEscapedAndABinaryExpectedFileIsShownByItsSize) {
  CaseOutcome named = outcome(CaseVerdict::PASSED);
  // Covers a short escape (line feed, tab) and the hexadecimal form (escape byte, 1b). The
  // printable "[2J" behind the escape byte stays, harmless to a terminal once that byte is spelled
  // out.
  named.suite_case.name = "a\nok b\x1b[2J\t";
  EXPECT_EQ(format_outcome(named, false), "ok a\\nok b\\x1b[2J\\t (42 ms)\n");
  CaseOutcome binary = outcome(CaseVerdict::DIFFERS);
  // The length is passed because the text begins with a NUL: built from the bare literal, the
  // string would be empty. The four bytes become one line in the diff, so its header reads -1
  // against +1,2 for the transcript, which is still shown as text.
  binary.expected = std::string("\0\x01\x02\n", 4);
  EXPECT_EQ(format_outcome(binary, false),
            "FAIL x (42 ms)\n--- cases/x.expected\n+++ x (actual)\n@@ -1 +1,2 @@\n-binary, 4 "
            "bytes\n+a\n+c\n");
}

TEST(SuiteReportTest, ColourMarksVerdictAndDiff) {
  EXPECT_EQ(format_outcome(outcome(CaseVerdict::PASSED), true), "\033[32mok\033[0m x (42 ms)\n");
  std::string failed = format_outcome(outcome(CaseVerdict::DIFFERS), true);
  // rfind with position 0 matches only at the start, so this checks a prefix and leaves the diff
  // to the next check.
  EXPECT_EQ(failed.rfind("\033[1;31mFAIL\033[0m x (42 ms)\n", 0), 0u) << failed;
  // The colour is reset before each line feed, so no colour runs on into the next line.
  EXPECT_NE(failed.find("\033[31m-b\033[0m\n\033[32m+c\033[0m\n"), std::string::npos) << failed;
}

TEST(SuiteReportTest, SummaryCountsAndExitStatus) {
  // Two passed, two failed (DIFFERS and COULD_NOT_RUN) and one new make the five. The new case is
  // counted apart and is not named under "Failed cases:".
  std::vector<CaseOutcome> outcomes = {outcome(CaseVerdict::PASSED), outcome(CaseVerdict::PASSED),
                                       outcome(CaseVerdict::DIFFERS), outcome(CaseVerdict::NEW),
                                       outcome(CaseVerdict::COULD_NOT_RUN)};
  outcomes[2].suite_case.name = "differs";
  outcomes[4].suite_case.name = "broken";
  EXPECT_EQ(format_summary(outcomes, false, 900),
            "Failed cases:\n  differs\n  broken\n5 cases: 2 ok, 2 failed, 1 new (900 ms)\n");
  EXPECT_EQ(suite_exit_status(outcomes), 1);
  // JUDGED_OTHERWISE counts as failed; with judge_untested left unset the status is 1.
  std::vector<CaseOutcome> judged = {outcome(CaseVerdict::PASSED),
                                     outcome(CaseVerdict::JUDGED_OTHERWISE)};
  judged[1].suite_case.name = "anomaly";
  EXPECT_EQ(format_summary(judged, false, 5),
            "Failed cases:\n  anomaly\n2 cases: 1 ok, 1 failed, 0 new (5 ms)\n");
  EXPECT_EQ(suite_exit_status(judged), 1);

  // Recording counts as success: new and changed cases give status 0 until a case that could not
  // run joins them below.
  std::vector<CaseOutcome> recorded = {outcome(CaseVerdict::PASSED),
                                       outcome(CaseVerdict::RECORDED_NEW),
                                       outcome(CaseVerdict::RECORDED_CHANGED)};
  EXPECT_EQ(format_summary(recorded, true, 7),
            "3 cases: 1 ok, 1 new and 1 changed recorded, 0 failed (7 ms)\n");
  EXPECT_EQ(suite_exit_status(recorded), 0);
  recorded.push_back(outcome(CaseVerdict::COULD_NOT_RUN));
  EXPECT_EQ(suite_exit_status(recorded), 1);
  EXPECT_EQ(format_summary(recorded, true, 7),
            "Failed cases:\n  x\n4 cases: 1 ok, 1 new and 1 changed recorded, 1 failed (7 ms)\n");

  // A single case takes the singular "case". Being new is no failure in the counts, yet it still
  // makes the exit status 1.
  EXPECT_EQ(format_summary({outcome(CaseVerdict::NEW)}, false, 1),
            "1 case: 0 ok, 0 failed, 1 new (1 ms)\n");
  EXPECT_EQ(suite_exit_status({outcome(CaseVerdict::NEW)}), 1);
  EXPECT_EQ(suite_exit_status({outcome(CaseVerdict::PASSED)}), 0);

  // A judged case that decided nothing is 3, unless another failure makes it 1.
  std::vector<CaseOutcome> untested = {outcome(CaseVerdict::PASSED),
                                       outcome(CaseVerdict::JUDGED_OTHERWISE)};
  // This flag is the sole difference from the verdicts of the judged list above, and moves the
  // status from 1 to 3.
  untested[1].judge_untested = true;
  EXPECT_EQ(suite_exit_status(untested), 3);
  untested.push_back(outcome(CaseVerdict::JUDGED_OTHERWISE));
  EXPECT_EQ(suite_exit_status(untested), 1);
}

}  // namespace

}  // namespace suite

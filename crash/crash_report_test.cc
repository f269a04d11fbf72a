// The wording of the cycle lines, the summary and the --json document.
#include "crash/crash_report.h"

#include <gtest/gtest.h>

namespace crash {
namespace {

// With no finding added, the line ends in "ok" and no example lines follow. The whole text is
// compared, so the punctuation and the closing newline are fixed here too.
TEST(CrashReport, CycleLineOk) {
  CycleResult cycle;
  cycle.cycle = 17;
  cycle.killed_after_ms = 231;
  cycle.acknowledged = 412;
  cycle.in_flight = 3;
  cycle.recovery_ms = 84;
  EXPECT_EQ(cycle_report(cycle),
            "cycle 17: killed after 231 ms, 412 acknowledged, 3 in flight, recovered in 84 ms, "
            "ok\n");
}

// Classes without a finding are left out of the line, so only lost and partial show. Each example
// gets a line of its own, indented by two spaces and led by its class name. The 1500 commits also
// pin the thousands separator.
TEST(CrashReport, CycleLineWithFindingsAndExamples) {
  CycleResult cycle;
  cycle.cycle = 2;
  cycle.killed_after_ms = 60;
  cycle.acknowledged = 1500;
  cycle.in_flight = 4;
  cycle.recovery_ms = 9;
  cycle.findings.add(FindingClass::LOST, "log insert 5, acknowledged: missing");
  cycle.findings.add(FindingClass::PARTIAL,
                     "group 6 (3 rows), in flight: 1 of its 3 rows are there");
  EXPECT_EQ(cycle_report(cycle),
            "cycle 2: killed after 60 ms, 1,500 acknowledged, 4 in flight, recovered in 9 ms, "
            "1 lost, 1 partial\n"
            "  lost: log insert 5, acknowledged: missing\n"
            "  partial: group 6 (3 rows), in flight: 1 of its 3 rows are there\n");
}

// recovery_ms is left unset here, and the line says "did not recover" in place of a time and a
// list of counts. The lines below come from recovery_detail, each indented by two spaces; the
// finding's own text, "cycle 3: no start", must not appear.
TEST(CrashReport, CycleLineWithoutRecovery) {
  CycleResult cycle;
  cycle.cycle = 3;
  cycle.killed_after_ms = 70;
  cycle.findings.add(FindingClass::RECOVERY, "cycle 3: no start");
  cycle.recovery_detail = "the server ended (exit status 1)\nserver standard error (last lines):";
  EXPECT_EQ(cycle_report(cycle),
            "cycle 3: killed after 70 ms, 0 acknowledged, 0 in flight, did not recover\n"
            "  the server ended (exit status 1)\n"
            "  server standard error (last lines):\n");
}

TEST(CrashReport, Summary) {
  RunTotals totals;
  // The times are out of order on purpose: sorted they are 70, 80, 90, 140, so p50 is the second,
  // 80, and p99 the last, 140. Taking them as added would give 70 for p50. The counts add up to 4
  // * 9603 = 38,412 and 4 * 72 = 288.
  for (int64_t ms : {80, 70, 90, 140}) {
    CycleResult cycle;
    cycle.acknowledged = 9603;
    cycle.in_flight = 72;
    cycle.recovery_ms = ms;
    totals.add(cycle);
  }
  EXPECT_EQ(summary_line(totals),
            "4 kills, 38,412 acknowledged commits, 0 lost, 0 partial, 0 unexpected (288 in "
            "flight), recovery p50 80 ms p99 140 ms\n");
  // This cycle has no recovery time, so the kills rise to 5 while the percentiles stay as they
  // were. Invariant and recovery counts are appended only once there are some, which is why the
  // first summary lacks them.
  CycleResult bad;
  bad.findings.add(FindingClass::INVARIANT, "sum");
  bad.findings.add(FindingClass::RECOVERY, "gone");
  totals.add(bad);
  EXPECT_EQ(summary_line(totals),
            "5 kills, 38,412 acknowledged commits, 0 lost, 0 partial, 0 unexpected (288 in "
            "flight), recovery p50 80 ms p99 140 ms, 1 invariant, 1 recovery failure\n");
}

// 999 and 1000 are the two sides of the first separator; 1234567 needs two, with a leading group
// of one digit.
TEST(CrashReport, Thousands) {
  EXPECT_EQ(with_thousands(0), "0");
  EXPECT_EQ(with_thousands(999), "999");
  EXPECT_EQ(with_thousands(1000), "1,000");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
}

TEST(CrashReport, Json) {
  RunTotals totals;
  CycleResult cycle;
  cycle.acknowledged = 10;
  cycle.in_flight = 2;
  cycle.recovery_ms = 5;
  // The quotes in this example must come out escaped, or the document would not parse.
  cycle.findings.add(FindingClass::LOST, "log \"5\"");
  cycle.findings.in_flight_survived = 1;
  totals.add(cycle);
  FinalCheck check;
  check.made = true;
  check.rows = 30;
  // Two rows are missing but just one is added as a finding. The final_check object shows the 2,
  // while the top-level "lost" is the cycle's one plus the final check's one finding; adding the
  // missing rows instead would make 3.
  check.missing = 2;
  check.findings.add(FindingClass::LOST, "log 9");
  totals.add_final(check);
  EXPECT_EQ(json_report(totals, 42),
            "{\n"
            "  \"seed\": 42,\n"
            "  \"kills\": 1,\n"
            "  \"acknowledged\": 10,\n"
            "  \"in_flight\": 2,\n"
            "  \"in_flight_survived\": 1,\n"
            "  \"in_flight_gone\": 0,\n"
            "  \"lost\": 2,\n"
            "  \"partial\": 0,\n"
            "  \"unexpected\": 0,\n"
            "  \"invariant\": 0,\n"
            "  \"recovery_failures\": 0,\n"
            "  \"recovery_ms\": {\"p50\": 5, \"p99\": 5, \"max\": 5},\n"
            "  \"final_check\": {\"made\": true, \"rows\": 30, \"lost\": 2},\n"
            "  \"examples\": {\n"
            "    \"lost\": [\"log \\\"5\\\"\", \"log 9\"],\n"
            "    \"partial\": [],\n"
            "    \"unexpected\": [],\n"
            "    \"invariant\": [],\n"
            "    \"recovery\": []\n"
            "  }\n"
            "}\n");
}

// The final check's line counts every missing row; its examples are the losses no cycle had
// reported, and a recovery finding when its queries failed.
TEST(CrashReport, FinalCheck) {
  FinalCheck check;
  check.made = true;
  check.rows = 38412;
  EXPECT_EQ(final_check_report(check),
            "final check: 38,412 rows of earlier cycles read back, 0 lost\n");
  // The same check is reported again with losses: the first line takes its 3 from missing, not
  // from the single LOST finding.
  check.missing = 3;
  check.findings.add(FindingClass::LOST,
                     "log insert 1000000005, acknowledged in cycle 1, is "
                     "missing at the final check");
  // A recovery finding leaves the first line unchanged and shows up only among the example lines.
  check.findings.add(FindingClass::RECOVERY, "final check: the verify queries failed: closed");
  EXPECT_EQ(final_check_report(check),
            "final check: 38,412 rows of earlier cycles read back, 3 lost\n"
            "  lost: log insert 1000000005, acknowledged in cycle 1, is missing at the final "
            "check\n"
            "  recovery: final check: the verify queries failed: closed\n");
}

}  // namespace
}  // namespace crash

#pragma once
// What conctest-crash prints: a line per cycle, the summary and the --json document, made from
// plain data so that the wording is tested without a server.

#include <cstdint>
#include <string>
#include <vector>

#include "crash/crash_cycle.h"
#include "crash/crash_verify.h"

namespace crash {

// The run so far: the sum of its cycles.
struct RunTotals {
  int64_t kills = 0;
  int64_t acknowledged = 0;
  int64_t in_flight = 0;
  Findings findings;
  std::vector<int64_t> recovery_ms;  // of each cycle that recovered
  FinalCheck final_check;            // made is false until the final check ran
  void add(const CycleResult& cycle);
  // Keeps check and adds its findings.
  void add_final(const FinalCheck& check);
};

// 38412 as "38,412".
std::string with_thousands(int64_t number);

// The value at fraction (0.5, 0.99) of the sorted values (nearest rank); 0 when there are none.
int64_t percentile(std::vector<int64_t> values, double fraction);

// "cycle 17: killed after 231 ms, 412 acknowledged, 3 in flight, recovered in 84 ms, ok", with
// the findings' counts instead of "ok" ("2 lost, 1 partial") and "did not recover" instead of
// the recovery time; then each example of the cycle on an indented line, and for a recovery
// failure its detail, indented. Ends in a line feed.
std::string cycle_report(const CycleResult& cycle);

// "final check: 38,412 rows of earlier cycles read back, 0 lost" (every acknowledged log and
// group row of the run, and of them the ones missing, reported by a cycle before or not), then
// each example of the losses no cycle had reported and of a recovery finding on an indented
// line. Ends in a line feed.
std::string final_check_report(const FinalCheck& check);

// "100 kills, 38,412 acknowledged commits, 0 lost, 0 partial, 0 unexpected (291 in flight),
// recovery p50 80 ms p99 140 ms", then ", N invariant" and ", N recovery failures" when there
// are any. Ends in a line feed.
std::string summary_line(const RunTotals& totals);

// The --json document: kills, acknowledged, in_flight, in_flight_survived, in_flight_gone, lost,
// partial, unexpected, invariant, recovery_failures, recovery_ms {p50, p99, max}, seed, and
// final_check {made, rows, lost} and examples {lost: [...], ...}, the first examples of each
// finding.
std::string json_report(const RunTotals& totals, uint64_t seed);

}  // namespace crash

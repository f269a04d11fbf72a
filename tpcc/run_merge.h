#pragma once
// Merging runs: the JSON of a run holds, beside its figures, what an exact merge needs (the
// latency histograms, each interval's counts, aborts and histograms, the wall-clock start, the
// seed, the version and the part); runs of several drivers (tpcc run --part K/N on several
// machines) are read back and merged into the figures of one run: counts (committed, rolled
// back, failed, retries, skipped deliveries, aborts) and tpmC summed,
// latencies from the summed histograms, intervals aligned by wall-clock time.

#include <string>
#include <vector>

#include "common/status.h"
#include "tpcc/run_stats.h"
#include "tpcc/summary_format.h"

namespace tpcc {

// What one run's JSON holds.
struct RunResult {
  Summary summary;
  RunInfo info;
};

// The members summary_json adds for merging, and the intervals, each after ",\n ": "version",
// "seed", "part" (or "merged_runs"), "start_unix_s", "interval_s", "latency_histograms_us"
// ({"new_order": HISTOGRAM, ...}) and "intervals": the one per-interval series, [{"from_s",
// "to_s", "counts": [per type], "aborts", "p90_ms", "p99_ms" (of all types),
// "latency_histograms_us": {"new_order": HISTOGRAM, ...}}, ...], where HISTOGRAM is {"count": N,
// "sum_ms": X, "max_ms": X, "buckets": [[LOWEST_US, COUNT], ...]}.
std::string merge_fields_json(const Summary& summary, const RunInfo& info);

// Reads a run's JSON (as summary_json writes it) back. Fails with what is missing or bad.
common::Status read_run_json(const std::string& text, RunResult& run);

// Merges runs (at least one) into merged. Refuses runs of other warehouse counts, seeds, versions
// or interval lengths than the first, naming the run by names[i].
common::Status merge_runs(const std::vector<RunResult>& runs, const std::vector<std::string>& names,
                          RunResult& merged);

}  // namespace tpcc

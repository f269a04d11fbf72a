#pragma once
// The run's figures as text (the summary printed at the end) and as JSON (--json FILE).

#include <cstdint>
#include <string>

#include "tpcc/run_stats.h"

namespace tpcc {

// What the run was, beside its figures.
struct RunInfo {
  int warehouses = 0;
  int terminals = 0;
  double duration_s = 0;
  double warmup_s = 0;
  std::string sql;  // "standard" or "basic"
  bool wait = false;
  // For merging runs (run_merge.h).
  uint64_t seed = 1;
  std::string version;
  int part = 0;  // --part K/N; 0: the whole run
  int parts = 0;
  int merged_runs = 0;  // > 0: the result of tpcc merge of this many runs
};

// The summary: tpmC, tpmTotal, and per transaction type count, aborts, retries, intended
// rollbacks, transactions given up and latency (avg, p50, p90, p95, p99, max in ms), then the
// aborts by the first words of their replies.
std::string summary_text(const Summary& summary, const RunInfo& info);

// {"tpmC": N, "tpmTotal": N, "warehouses": N, "terminals": N, "duration_s": N,
//  "transactions": {"new_order": {"count", "aborts", "retries", "rollbacks", "failed",
//  "latency_ms": {"avg", "p50", "p90", "p95", "p99", "max"}}, ...}, plus "warmup_s", "sql", "wait"
// and "aborts_by_reply"; then what merging runs needs (run_merge.h: merge_fields_json).
std::string summary_json(const Summary& summary, const RunInfo& info);

// A string as a JSON string literal.
std::string json_string(const std::string& text);

// A figure with two decimals ("12.35"), the form both the JSON and the report show.
std::string figure(double value);

}  // namespace tpcc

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
  uint64_t seed = 1;
  std::string server;      // the address: the socket's path, or HOST:PORT
  std::string version;     // tpcc's
  std::string started_at;  // UTC, ISO 8601: "2027-01-03T08:40:00Z"
  int mix[TX_TYPES] = {};  // the deck's cards
  // For merging runs (run_merge.h).
  int part = 0;  // --part K/N; 0: the whole run
  int parts = 0;
  int merged_runs = 0;  // > 0: the result of tpcc merge of this many runs
};

// The current time in UTC as ISO 8601, e.g. "2027-01-03T08:40:00Z".
std::string utc_now();

// The summary: tpmC (named New-Orders per minute without keying and think times, since it is
// then no tpmC; with them, also per warehouse against TPC-C's ceiling), tpmTotal, and per
// transaction type count, committed, intended rollbacks, failed, aborts, retries and latency
// (avg, p50, p90, p95, p99, max in ms); the mix against TPC-C's minima, each p90 against its
// limit; then the aborts by the first words of their replies.
std::string summary_text(const Summary& summary, const RunInfo& info);

// {"tpmC": N, "tpmTotal": N, "warehouses": N, "terminals": N, "duration_s": N,
//  "transactions": {"new_order": {"count", "aborts", "retries", "rollbacks", "failed",
//  "committed", "skipped", "latency_ms": {"avg", "p50", "p90", "p95", "p99", "max"}}, ...}, plus
//  "warmup_s", "sql", "wait" and "aborts_by_reply"; then "config" (seed, warehouses, terminals,
//  duration_s, warmup_s, think_times, sql, server, version, started_at, deck, c_last), the figure
//  by its name ("new_orders_per_minute", or "tpmC_per_warehouse" against
//  "tpmC_ceiling_per_warehouse"), "mix" and "p90_limits" with a "met" each, "failed_in_run";
//  then what merging runs needs and the intervals (run_merge.h: merge_fields_json).
std::string summary_json(const Summary& summary, const RunInfo& info);

// A figure with two decimals ("12.35"), the form both the JSON and the report show.
std::string figure(double value);

}  // namespace tpcc

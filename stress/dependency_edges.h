#pragma once
// What a history's reads reveal: per key the order of its writes (for lists, the longest list a
// committed transaction read), the reads that no order of committed writes explains, and the
// dependency edges among the transactions that count as committed.

#include <cstdint>
#include <vector>

#include "common/status.h"
#include "stress/checker.h"
#include "stress/history.h"

namespace stress {

struct Dependencies {
  common::Status status;           // fails for a value written twice
  std::vector<Anomaly> anomalies;  // G1a, G1b and inconsistent reads
  std::vector<Edge> edges;         // ww, wr and rw (and rt when asked for)
  std::vector<uint8_t> in_graph;   // per transaction: counts as committed
  size_t undetermined_observed = 0;
};

// The reads' findings and the edges of history, with real-time edges when strict.
Dependencies infer_dependencies(const History& history, bool strict);

// Appends to edges, for the transactions marked in in_graph, the real-time order (a committed
// transaction precedes every transaction that began after its commit was answered) reduced to
// the edges not implied by others through a transaction in between: each transaction gets an edge
// from those committed before it began that no other such transaction followed, so the edges grow
// with the transactions times the sessions, not with their square.
void add_realtime_edges(const History& history, const std::vector<uint8_t>& in_graph,
                        std::vector<Edge>& edges);

}  // namespace stress

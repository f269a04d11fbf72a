#pragma once
// The cycles of a dependency graph: its strongly connected components (Tarjan's algorithm, without
// recursion) and in each one cycle of the most severe class it holds, found by breadth-first
// searches restricted to the component and to some edge types.

#include <cstddef>
#include <vector>

#include "stress/checker.h"
#include "stress/history.h"

namespace stress {

// One anomaly per strongly connected component of more than one transaction among the edges
// (whose ends index history.transactions), in the order of each component's lowest transaction
// id, each searched within budget (see SEARCH_BUDGET). Sets components to their number.
std::vector<Anomaly> find_cycle_anomalies(const History& history, const std::vector<Edge>& edges,
                                          size_t budget, size_t& components);

}  // namespace stress

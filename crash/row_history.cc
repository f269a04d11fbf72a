/*
 * Decides which acknowledged rows later checks must find, and compares them with what was read.
 * acknowledged_rows filters one cycle's operations, add stores the result, and sample picks
 * positions that can be passed to check. Cycles are only appended, so a position stays valid. The
 * sets of ids already reported lost are shared by all calls of check, so the first check to miss a
 * row is the one that reports it.
 */
#include "crash/row_history.h"

#include <random>
#include <utility>

namespace crash {

int64_t CycleRows::rows() const {
  int64_t rows = static_cast<int64_t>(log_ids.size());
  for (const AcknowledgedGroup& group : groups) rows += static_cast<int64_t>(group.row_ids.size());
  return rows;
}

namespace {

// A row that exists but carries another group's id counts as absent, and one such row is enough to
// leave out the whole group.
bool group_there(const Operation& operation, const ObservedRows& observed) {
  for (int64_t row : operation.row_ids) {
    auto found = observed.group_rows.find(row);
    if (found == observed.group_rows.end() || found->second != operation.id) return false;
  }
  return true;
}

}  // namespace

CycleRows acknowledged_rows(int64_t cycle, const std::vector<Operation>& operations,
                            const std::vector<IdCounters>& ranges, const ObservedRows& observed) {
  CycleRows rows;
  rows.cycle = cycle;
  rows.ranges = ranges;
  for (const Operation& operation : operations) {
    if (operation.state != OperationState::ACKNOWLEDGED) continue;
    if (operation.kind == OperationKind::LOG_INSERT && observed.log_ids.count(operation.id) > 0) {
      rows.log_ids.push_back(operation.id);
    }
    if (operation.kind == OperationKind::GROUP_INSERT && group_there(operation, observed)) {
      rows.groups.push_back(AcknowledgedGroup{operation.id, operation.row_ids});
    }
  }
  return rows;
}

void RowHistory::add(CycleRows rows) { cycles_.push_back(std::move(rows)); }

std::vector<size_t> RowHistory::sample(uint64_t seed) const {
  std::vector<size_t> positions;
  if (cycles_.empty()) return positions;
  const size_t last = cycles_.size() - 1;
  positions.push_back(last);
  if (last > 0) {
    std::mt19937_64 random = random_for(seed, ~static_cast<uint64_t>(cycles_.size()));
    // Both bounds are inclusive: with 3 cycles kept, last is 2 and the draw is 0 or 1. With a
    // single cycle last - 1 would wrap around, hence the test above.
    positions.push_back(std::uniform_int_distribution<size_t>(0, last - 1)(random));
  }
  return positions;
}

HistoryCheck RowHistory::check(size_t position, const ObservedRows& observed,
                               const std::string& when, Findings& findings) {
  const CycleRows& rows = cycles_.at(position);
  const std::string acknowledged = ", acknowledged in cycle " + std::to_string(rows.cycle);
  HistoryCheck seen;
  for (int64_t id : rows.log_ids) {
    ++seen.rows;
    if (observed.log_ids.count(id) > 0) continue;
    ++seen.missing;
    // insert succeeds only for an id not reported before; seen.missing has counted the row either
    // way.
    if (lost_logs_.insert(id).second) {
      findings.add(FindingClass::LOST,
                   "log insert " + std::to_string(id) + acknowledged + ", is missing " + when);
    }
  }
  for (const AcknowledgedGroup& group : rows.groups) {
    size_t missing = 0;
    for (int64_t row : group.row_ids) {
      auto found = observed.group_rows.find(row);
      if (found == observed.group_rows.end() || found->second != group.id) ++missing;
    }
    seen.rows += static_cast<int64_t>(group.row_ids.size());
    seen.missing += static_cast<int64_t>(missing);
    // Two missing rows of one group add 2 to seen.missing but make one finding, and more rows of
    // it missing at a later check add no second one.
    if (missing > 0 && lost_groups_.insert(group.id).second) {
      findings.add(FindingClass::LOST, "group " + std::to_string(group.id) + " (" +
                                           std::to_string(group.row_ids.size()) + " rows)" +
                                           acknowledged + ": " + std::to_string(missing) +
                                           " of its rows are missing " + when);
    }
  }
  return seen;
}

}  // namespace crash

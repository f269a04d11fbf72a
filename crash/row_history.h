#pragma once
// RowHistory: the log and group rows every cycle had acknowledged and its own check found there,
// kept for the run so that later checks read them back again: a sample of earlier cycles after each restart (the previous
// cycle and one drawn from the seed), and all of them at the end. A row acknowledged once must be
// there at every later check; one that is not is lost, named with the cycle that acknowledged
// it, and counted once over the run. Pure: it knows no server.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "crash/crash_verify.h"
#include "crash/workload.h"

namespace crash {

// An acknowledged group: its id and the ids of its rows.
struct AcknowledgedGroup {
  int64_t id = 0;
  std::vector<int64_t> row_ids;
};

// What one cycle acknowledged in the log and group tables, and the id ranges it used.
struct CycleRows {
  int64_t cycle = 0;
  std::vector<IdCounters> ranges;  // each client's base and last ids of the cycle
  std::vector<int64_t> log_ids;
  std::vector<AcknowledgedGroup> groups;
  // Log ids and group rows.
  int64_t rows() const;
};

// The acknowledged log inserts and groups of operations, of cycle, with its clients' ids, that
// its own check found there in full (observed): one missing then is that check's finding, so a
// later check does not count it again.
CycleRows acknowledged_rows(int64_t cycle, const std::vector<Operation>& operations,
                            const std::vector<IdCounters>& ranges, const ObservedRows& observed);

// What a read-back of earlier rows saw.
struct HistoryCheck {
  int64_t rows = 0;     // acknowledged rows held against what was read
  int64_t missing = 0;  // of them, not there (whether reported before or not)
};

class RowHistory {
 public:
  // Keeps a cycle's rows; cycles are added in order, one after another.
  void add(CycleRows rows);
  const std::vector<CycleRows>& cycles() const { return cycles_; }

  // The positions in cycles() that the check after a restart samples: the last one kept, and one
  // more of the earlier ones drawn from seed and the number of cycles kept; none when empty.
  std::vector<size_t> sample(uint64_t seed) const;

  // Holds the rows of cycles()[position] against observed (read from its ranges). Each log id
  // and each group missing for the first time in the run is added to findings as lost, naming
  // when ("at cycle 7's check", "at the final check").
  HistoryCheck check(size_t position, const ObservedRows& observed, const std::string& when,
                     Findings& findings);

 private:
  std::vector<CycleRows> cycles_;
  std::unordered_set<int64_t> lost_logs_;  // reported already
  std::unordered_set<int64_t> lost_groups_;
};

}  // namespace crash

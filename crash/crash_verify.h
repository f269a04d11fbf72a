#pragma once
// The check after a restart: what one cycle's operations left in the tool's tables, held against
// what their replies said, as counted findings with their first examples. Pure: it reads plain
// data (the operations and the rows read back) and knows no server.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crash/workload.h"

namespace crash {

// The rows of the tool's tables read back after a restart: the log, group and transfer rows of
// the cycle's id ranges, and every account and counter.
struct ObservedRows {
  std::set<int64_t> log_ids;
  std::map<int64_t, int64_t> group_rows;  // row id -> group id
  std::set<int64_t> transfer_ids;
  std::map<int, int64_t> balances;  // account -> balance
  std::map<int, int64_t> counters;  // client -> value
};

// What the accounts and counters held after the previous cycle's check (or after the setup):
// what this cycle's operations are held against. The check moves it on to what it read.
struct Baseline {
  std::map<int, int64_t> balances;
  std::map<int, int64_t> counters;
};

// The baseline right after the setup of setup_statements(clients).
Baseline initial_baseline(int clients);

// How many examples of each class are kept.
constexpr size_t MAX_EXAMPLES = 5;

// The finding classes; RECOVERY is set by the cycle, not by the check.
enum class FindingClass { LOST, PARTIAL, UNEXPECTED, INVARIANT, RECOVERY };
constexpr int FINDING_CLASSES = 5;

// "lost", "partial", "unexpected", "invariant", "recovery".
const char* finding_name(FindingClass finding);

struct Findings {
  int64_t counts[FINDING_CLASSES] = {0, 0, 0, 0, 0};
  std::vector<std::string> examples[FINDING_CLASSES];  // the first MAX_EXAMPLES of each
  int64_t in_flight_survived = 0;  // in-flight operations whose effects are there in full
  int64_t in_flight_gone = 0;      // in-flight operations that left nothing

  // Counts one finding of finding_class; keeps example while fewer than MAX_EXAMPLES are kept.
  void add(FindingClass finding_class, const std::string& example);
  // Adds other's counts, and its examples while there is room.
  void merge(const Findings& other);
  int64_t count(FindingClass finding_class) const {
    return counts[static_cast<int>(finding_class)];
  }
  bool any() const;
};

// Checks operations (all of one cycle, their states set from the replies) against observed and
// baseline, then sets baseline to the balances and counters observed:
// - lost: an acknowledged operation whose effects are missing (a log id, a whole group, a
//   transfer's row, a counter below its baseline plus its acknowledged steps);
// - partial: a group with some of its rows, or accounts that do not match the baseline moved by
//   the transfers whose rows are there (one finding per cycle, naming the accounts);
// - unexpected: effects of an unfinished or refused operation, a row in the cycle's ranges that
//   no operation wrote, a counter above what its acknowledged and in-flight steps allow;
// - invariant: the accounts' sum is not the baseline's (which starts at ACCOUNTS *
//   INITIAL_BALANCE, so a sum that changed once is reported once), a counter below its baseline.
// In-flight operations are counted in in_flight_survived or in_flight_gone (a group with part of
// its rows is partial instead). observed holds the rows of the cycle's id ranges only.
Findings check_cycle(const std::vector<Operation>& operations, const ObservedRows& observed,
                     Baseline& baseline);

}  // namespace crash

#pragma once
// What conctest-explore prints: the progress line, the line for each case found, the summary,
// and the exit status.

#include <cstdint>
#include <string>
#include <vector>

#include "explore/explore_loop.h"

namespace explore {

// A case as the summary lists it.
struct FoundListing {
  int64_t run = 0;
  std::string path;     // its case file
  std::string anomaly;  // anomaly_class(), "" when none is named
};

// "runs 120 (38.2/s), found 1, undecided 0, given up 3", no line end.
std::string progress_line(const LoopTotals& totals);

// "found: run 17 NOT serializable, shrunk to 2 sessions of 2 and 2 steps (a lost update):
// PATH\n".
std::string found_line(const FoundCase& found, const FoundListing& listing);

// The summary: the counts, each case found with its path and anomaly class, in run order, and the
// seed that repeats the exploration. Lines end in a line feed.
std::string summary_text(const LoopTotals& totals, std::vector<FoundListing> found, uint64_t seed);

// The exit status: 1 when a run could not be made or a found case not written (write_failed); else
// 4 when a run was not serializable; else 3 when a run was undecided or had steps given up; else 0.
constexpr int EXPLORE_NOTHING_FOUND = 0;
constexpr int EXPLORE_FAILED = 1;
constexpr int EXPLORE_BAD_COMMAND_LINE = 2;
constexpr int EXPLORE_UNSETTLED = 3;
constexpr int EXPLORE_FOUND = 4;
int explore_exit_status(const LoopTotals& totals, bool write_failed);

}  // namespace explore

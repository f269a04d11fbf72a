/*
 * Turns the totals and found cases of an exploration into text and an exit status. The functions
 * only build and return values; printing is left to the caller. The progress line and the summary
 * share rate, so both show speed in the same way.
 */
#include "explore/explore_report.h"

#include <algorithm>
#include <cstdio>

namespace explore {

namespace {

// 120 runs in 3140 ms give "38.2/s". Before any time has passed the rate is 0.0, which avoids a
// division by zero.
std::string rate(int64_t runs, int64_t elapsed_ms) {
  char text[32];
  double per_second = elapsed_ms > 0 ? runs * 1000.0 / elapsed_ms : 0.0;
  std::snprintf(text, sizeof text, "%.1f/s", per_second);
  return text;
}

std::string seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  return text;
}

}  // namespace

std::string progress_line(const LoopTotals& totals) {
  return "runs " + std::to_string(totals.runs) + " (" + rate(totals.runs, totals.elapsed_ms) +
         "), found " + std::to_string(totals.not_serializable) + ", undecided " +
         std::to_string(totals.undecided) + ", given up " + std::to_string(totals.given_up);
}

std::string found_line(const FoundCase& found, const FoundListing& listing) {
  std::string steps;
  for (size_t s = 0; s < found.smallest.sessions.size(); ++s) {
    // Puts " and " before the last count and commas before the others: 2, 3 and 1 steps read "2, 3
    // and 1".
    if (s > 0) steps += s + 1 == found.smallest.sessions.size() ? " and " : ", ";
    steps += std::to_string(found.smallest.sessions[s].steps.size());
  }
  // "step" is singular only when the whole list is "1"; two sessions of one step each read "1 and
  // 1 steps".
  std::string line = "found: run " + std::to_string(found.run) + " NOT serializable, shrunk to " +
                     std::to_string(found.smallest.sessions.size()) + " session" +
                     (found.smallest.sessions.size() == 1 ? "" : "s") + " of " + steps + " step" +
                     (steps == "1" ? "" : "s");
  if (!listing.anomaly.empty()) line += " (" + listing.anomaly + ")";
  return line + ": " + listing.path + "\n";
}

std::string summary_text(const LoopTotals& totals, std::vector<FoundListing> found, uint64_t seed) {
  std::string text = std::to_string(totals.runs) + " runs in " + seconds(totals.elapsed_ms) + " (" +
                     rate(totals.runs, totals.elapsed_ms) +
                     "): " + std::to_string(totals.serializable) + " serializable, " +
                     std::to_string(totals.not_serializable) + " NOT serializable, " +
                     std::to_string(totals.undecided) + " undecided, " +
                     std::to_string(totals.given_up) + " with steps given up";
  if (totals.failed > 0) text += ", " + std::to_string(totals.failed) + " failed";
  text += "\n";
  // first_error is printed once, worded by whether the failures ended the exploration or it went
  // on past them.
  if (totals.stopped) {
    text += "stopped after " + std::to_string(MAX_FAILURES_IN_A_ROW) +
            " runs in a row that could not be made; the first failed: " + totals.first_error + "\n";
  } else if (!totals.first_error.empty()) {
    text += "the first run that could not be made: " + totals.first_error + "\n";
  }
  // Parallel runs can finish out of order, so the list is sorted by run number. found is passed by
  // value, so the caller's list keeps its order.
  std::sort(found.begin(), found.end(),
            [](const FoundListing& a, const FoundListing& b) { return a.run < b.run; });
  for (const FoundListing& listing : found) {
    text += "  " + listing.path;
    if (!listing.anomaly.empty()) text += " (" + listing.anomaly + ")";
    text += "\n";
  }
  text += "seed " + std::to_string(seed) + ": repeat with --seed " + std::to_string(seed) +
          " and the same options\n";
  return text;
}

// The order of the tests is the ranking: one failed run gives 1 even when two others were not
// serializable.
int explore_exit_status(const LoopTotals& totals, bool write_failed) {
  if (totals.failed > 0 || write_failed) return EXPLORE_FAILED;
  if (totals.not_serializable > 0) return EXPLORE_FOUND;
  if (totals.undecided > 0 || totals.given_up > 0) return EXPLORE_UNSETTLED;
  return EXPLORE_NOTHING_FOUND;
}

}  // namespace explore

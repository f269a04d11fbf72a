/*
 * Makes the quick search first and returns its outcome as it is, unless a FOUND or NONE in it
 * rested on a trusted rollback. In that case it searches again through the same target with undo
 * by rollback switched off: first the one order found, then, if that order fails, all of them.
 * Replay and order counts are carried from search to search, so the outcome returned shows the
 * total cost.
 */
#include "judge/confirmed_search.h"

#include <algorithm>
#include <utility>

namespace judge {

ConfirmedOutcome search_and_confirm(const std::vector<CutTransaction>& transactions,
                                    const std::vector<SessionStream>& streams, ReplayTarget& target,
                                    const SearchOptions& options) {
  ConfirmedOutcome confirmed;
  SearchOutcome fast = search_serial_order(transactions, streams, target, options);
  const bool found_on_trust =
      fast.result == SearchResult::FOUND && !fast.undone_under_found.empty();
  const bool none_on_trust = fast.result == SearchResult::NONE && !fast.undone.empty();
  if (!found_on_trust && !none_on_trust) {
    confirmed.outcome = std::move(fast);
    return confirmed;
  }
  SearchOptions by_reset = options;
  by_reset.undo_by_rollback = false;
  int64_t replayed = fast.replayed, orders = fast.orders;
  if (found_on_trust) {
    // The order found, replayed alone from a reset: when it holds, the verdict stands.
    by_reset.only_order = fast.order;
    SearchOutcome again = search_serial_order(transactions, streams, target, by_reset);
    replayed += again.replayed;
    orders += again.orders;
    if (again.result == SearchResult::FOUND) {
      fast.replayed = replayed;
      fast.orders = orders;
      confirmed.outcome = std::move(fast);
      return confirmed;
    }
    // NONE falls through: it rules out this one order, and another may still hold.
    if (again.result != SearchResult::NONE) {  // the limit, a failed target, no reply
      again.replayed = replayed;
      again.orders = orders;
      confirmed.outcome = std::move(again);
      return confirmed;
    }
    by_reset.only_order.clear();
  }
  SearchOutcome full = search_serial_order(transactions, streams, target, by_reset);
  full.replayed += replayed;
  full.orders += orders;
  const bool agrees = (full.result == SearchResult::FOUND) == (fast.result == SearchResult::FOUND);
  // A limit or a failed target blames no rollback; only FOUND against NONE, either way round,
  // does.
  if (!agrees && (full.result == SearchResult::FOUND || full.result == SearchResult::NONE)) {
    for (size_t t : found_on_trust ? fast.undone_under_found : fast.undone) {
      if (std::find(confirmed.not_undone.begin(), confirmed.not_undone.end(), t) ==
          confirmed.not_undone.end()) {
        confirmed.not_undone.push_back(t);
      }
    }
  }
  confirmed.outcome = std::move(full);
  return confirmed;
}

}  // namespace judge

#pragma once
// The search for a serial order with no trust in the server's rollback (serial_search.h undoes a
// cut transaction with `rollback` to save a reset). A FOUND order whose replay sat on a state that
// a rollback was trusted to have undone is replayed once more from a fresh reset with no rollback
// in between; a NONE reached with any rollback trusted is searched again with a reset after every
// cut. The second answer is the verdict, and the transactions whose rollback left something
// behind are named.

#include <cstddef>
#include <vector>

#include "judge/serial_search.h"

namespace judge {

struct ConfirmedOutcome {
  SearchOutcome outcome;  // the verdict's search; replayed counts every search made
  // Transactions whose `rollback` the first search trusted when the confirmation disagreed with
  // it (the server's rollback did not undo them); empty when the two agreed.
  std::vector<size_t> not_undone;
};

// Searches as search_serial_order does, then confirms (see above) through the same target. The
// confirming search has a replay limit of its own, options.replay_limit again.
ConfirmedOutcome search_and_confirm(const std::vector<CutTransaction>& transactions,
                                    const std::vector<SessionStream>& streams, ReplayTarget& target,
                                    const SearchOptions& options);

}  // namespace judge

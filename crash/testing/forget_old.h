#pragma once
// The forget-old fault of crash-fault-server: a planted recovery bug that, at every start after
// the second, deletes some of the log and group rows that were already there at the previous
// start (every fifth id), as a recovery that truncates its log at the wrong place or a checkpoint
// that drops pages would. The rows of the cycle just killed are left alone, so a check that reads
// only that cycle's rows finds nothing.

#include <string>

#include "common/status.h"

namespace crash_testing {

// Runs the fault on the database at path (made by prepare_database) before the server serves
// it, in one transaction: deletes the rows with an id at most the mark the previous start left
// (in the fault's own table fault_forget_mark) and divisible by 5, then leaves the highest id
// there now as the next start's mark. Fails when the database cannot be read or written.
common::Status forget_old_rows(const std::string& path);

}  // namespace crash_testing

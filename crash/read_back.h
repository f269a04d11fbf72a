#pragma once
// Reading the tool's tables back after a restart, on a fresh connection: the rows of one cycle's
// id ranges (or of earlier cycles'), window by window so that each reply stays well under the
// reply limit, and every account and counter. Only `select COLUMNS from TABLE [where id > A and id
// < B]` is sent.

#include <vector>

#include "common/status.h"
#include "crash/crash_verify.h"
#include "crash/workload.h"

namespace crash {

// Rows asked for by one window query: at most this many ids, each row under 40 bytes, so a reply
// stays far below the 8,191-byte limit of the protocol.
constexpr int64_t READ_WINDOW = 150;

// The rows of ranges (each client's base and last ids of the cycle) and every account and
// counter, read on the connected socket fd into observed. Fails with the statement and the
// reply when a query is refused or answered with something that is not rows of integers, and
// with the connection's error when it ends.
common::Status read_back(int fd, const std::vector<IdCounters>& ranges, ObservedRows& observed);

// The log and group rows of ranges, and their transfer rows when transfers is set, read on fd
// into observed; fails as read_back does.
common::Status read_rows(int fd, const std::vector<IdCounters>& ranges, bool transfers,
                         ObservedRows& observed);

// The rows of a reply to a query of integer columns: its header line first, then one row a line,
// fields joined by `|`. Fails for an error reply, a cut result or a field that is not an integer.
common::Status parse_integer_rows(const std::string& reply, size_t columns,
                                  std::vector<std::vector<int64_t>>& rows);

}  // namespace crash

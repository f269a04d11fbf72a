#pragma once
// The history as a file of JSON lines: a first line naming the format and the workload, then one
// line per transaction, in the order the transactions began:
//
//   {"conctest_stress_history":1,"workload":"append"}
//   {"txn":812,"session":3,"outcome":"committed","begin":1200,"end":1930,
//    "ops":[["r",3,[1,5,9]],["a",7,1234],["r",4,null]],
//    "steps":[["begin","OK\n",1200,1210],["select v from conctest_lists where k =
//    3","v\n,1,5,9\n",1210,1400],...]}
//
// (one line each). An op is ["r", KEY, VALUES] (VALUES null: the read got no usable reply),
// ["a", KEY, VALUE] (an append) or ["w", KEY, VALUE] (a register's write); a step is
// [STATEMENT, REPLY, SENT_US, REPLIED_US] with REPLY null and REPLIED_US -1 when no reply came.
// Times are microseconds from the start of the run; "end" is -1 when the last statement got no
// reply. Strings hold the bytes as sent and received, with JSON's escapes for '"', '\' and
// control characters.

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "stress/history.h"

namespace stress {

// The first line, with its line feed.
std::string history_header(Workload workload);

// The line of one transaction of history, with its line feed.
std::string history_line(const History& history, const Transaction& txn);

// Writes history to path whole (see common::write_whole_file).
common::Status write_history(const std::string& path, const History& history);

// Reads the history file at path into history (which keeps the file's text, see
// History::text). Fails with "PATH: cannot read ..." or "PATH:LINE: what is wrong".
common::Status read_history(const std::string& path, History& history);

// Parses text (a history file's content) into history, which takes the text over. label names
// the text in messages.
common::Status parse_history(std::string text, const std::string& label, History& history);

// A transaction's steps: as recorded, or parsed from the file it was read from.
std::vector<Step> transaction_steps(const Transaction& txn);

// JSON's string literal of bytes, with its quotes.
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace stress

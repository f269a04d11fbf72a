#pragma once
// How the judge reads replies: which ones are errors (by their first bytes) and when a reply seen
// in the run equals a reply of a serial replay (as a multiset of lines, or byte for byte).

#include <string>
#include <string_view>
#include <vector>

namespace judge {

// The error prefixes a reply is tested against when none are given: refserver's two.
std::vector<std::string> default_error_prefixes();

// True when reply starts with one of prefixes.
bool is_error_reply(std::string_view reply, const std::vector<std::string>& prefixes);

// With ordered, true when seen and replayed are the same bytes; otherwise when they hold the same
// lines the same number of times, in any order (a query's rows come in no promised order without
// ORDER BY). A last line without a line feed counts as a line; an empty reply has no line.
bool same_reply(std::string_view seen, std::string_view replayed, bool ordered);

}  // namespace judge

#pragma once
// What the judge reads in a statement's text, without parsing SQL: the words outside quotes,
// comments and parentheses (the outermost query's), and calls of functions whose result changes
// from one run to the next. Only words count: a column named `limit_x` is no LIMIT.

#include <string>
#include <string_view>

namespace judge {

// True when the outermost query of sql has ORDER BY: the words `order` and `by` one after the
// other (any case) at parenthesis depth 0, outside quotes and comments. A window's or an
// aggregate's ORDER BY, or a subquery's, is inside parentheses and does not count.
bool has_outer_order_by(std::string_view sql);

// Why the reply to sql may differ between two runs of the same serial order, as a few words
// ("LIMIT without ORDER BY", "now()", "random()", "nextval("), or "" when nothing in it says so:
// LIMIT or OFFSET at depth 0 without an outer ORDER BY, or a call of now(), random() or nextval(
// anywhere outside quotes and comments.
std::string nondeterminism_of(std::string_view sql);

}  // namespace judge

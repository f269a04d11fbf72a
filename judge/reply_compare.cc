/*
 * Classifies replies by prefix and compares them bytewise first, falling back to sorted lines when
 * order is free.
 */
#include "judge/reply_compare.h"

#include <algorithm>

#include "common/text_lines.h"

namespace judge {

std::vector<std::string> default_error_prefixes() { return {"ERROR", "ABORTED"}; }

bool is_error_reply(std::string_view reply, const std::vector<std::string>& prefixes) {
  // Case matters, and an empty prefix list makes no reply an error.
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [reply](const std::string& prefix) { return reply.starts_with(prefix); });
}

namespace {

std::vector<std::string_view> sorted_lines(std::string_view text) {
  std::vector<std::string_view> lines = common::lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

bool same_reply(std::string_view seen, std::string_view replayed, bool ordered) {
  if (seen == replayed) return true;
  if (ordered) return false;
  // Sorting keeps duplicates: rows 1, 2 equal 2, 1, but 1, 1, 2 differs from 1, 2.
  return sorted_lines(seen) == sorted_lines(replayed);
}

}  // namespace judge

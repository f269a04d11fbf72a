#pragma once
// How the judge reads replies: which ones are errors (by their first bytes) and when a reply seen
// in the run equals a reply of a serial replay (as a multiset of lines, or byte for byte), also
// when only the seen reply's digests were kept.

#include <cstdint>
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

// A reply as its digests: of its bytes in order, and of its lines as a multiset (a sum of one
// 64-bit hash per line, with the number of lines), so that a reply can be compared with a replayed
// one without keeping its text. Two different replies share a digest with a chance of about 2^-64.
struct ReplyDigest {
  uint64_t bytes_hash = 0;
  uint64_t size = 0;
  uint64_t lines_hash = 0;
  uint64_t lines = 0;
  bool operator==(const ReplyDigest&) const = default;
};
ReplyDigest digest_of(std::string_view reply);

// same_reply against a reply of which only digest was kept.
bool same_reply(const ReplyDigest& seen, std::string_view replayed, bool ordered);

}  // namespace judge

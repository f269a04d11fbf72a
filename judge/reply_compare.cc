/*
 * Gives two ways to compare replies that are meant to agree, one on the texts through sorted lines
 * and one on digests through a byte hash and a sum of line hashes.
 */
#include "judge/reply_compare.h"

#include <algorithm>

#include "common/text_lines.h"

namespace judge {

std::vector<std::string> default_error_prefixes() { return {"ERROR", "ABORTED"}; }

bool is_error_reply(std::string_view reply, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [reply](const std::string& prefix) { return reply.starts_with(prefix); });
}

namespace {

// The views point into text, which must outlive them; sorting keeps repeated lines, so equal
// vectors mean equal multisets.
std::vector<std::string_view> sorted_lines(std::string_view text) {
  std::vector<std::string_view> lines = common::lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

namespace {

// FNV-1a over text, then a finalizer that spreads every bit (so that sums of line hashes mix).
uint64_t hash_of(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  // Reading as unsigned char keeps bytes above 127 from being sign-extended where char is signed.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

}  // namespace

ReplyDigest digest_of(std::string_view reply) {
  ReplyDigest digest;
  digest.bytes_hash = hash_of(reply);
  digest.size = reply.size();
  for (std::string_view line : common::lines_of(reply)) {
    // The sum wraps and ignores line order; unlike an xor, it does not let two equal lines cancel
    // out.
    digest.lines_hash += hash_of(line);
    ++digest.lines;
  }
  return digest;
}

bool same_reply(const ReplyDigest& seen, std::string_view replayed, bool ordered) {
  ReplyDigest other = digest_of(replayed);
  if (seen.bytes_hash == other.bytes_hash && seen.size == other.size) return true;
  // Without ordered, "1\n2" and "1\n2\n" go on to the line comparison, where both hold two lines.
  if (ordered) return false;
  return seen.lines_hash == other.lines_hash && seen.lines == other.lines;
}

bool same_reply(std::string_view seen, std::string_view replayed, bool ordered) {
  if (seen == replayed) return true;
  if (ordered) return false;
  return sorted_lines(seen) == sorted_lines(replayed);
}

}  // namespace judge

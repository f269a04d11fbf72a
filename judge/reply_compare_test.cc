// Replies compared as the judge compares them: as text, and as the digests kept of a large reply,
// which must agree with the text's comparison.

#include "judge/reply_compare.h"

#include <gtest/gtest.h>

#include <string>

#include "judge/transaction_cut.h"

namespace judge {

namespace {

struct ReplyPair {
  const char* seen;
  const char* replayed;
  bool ordered;
  bool same;
};

TEST(ReplyCompareTest, TextAndDigestAgree) {
  // The rows cover order, repeated lines and a missing last line feed; the empty reply differs
  // from "\n" even unordered, as it has no line while "\n" has one empty line.
  const ReplyPair pairs[] = {
      {"id\n1\n2\n", "id\n1\n2\n", true, true},
      {"id\n1\n2\n", "id\n2\n1\n", true, false},
      {"id\n1\n2\n", "id\n2\n1\n", false, true},
      {"id\n1\n1\n", "id\n1\n2\n", false, false},
      {"id\n1\n1\n2\n", "id\n1\n2\n", false, false},
      {"id\n1\n2", "id\n1\n2\n", false, true},
      {"id\n1\n2", "id\n1\n2\n", true, false},
      {"", "", true, true},
      {"", "\n", false, false},
      {"OK\n", "ERROR: no\n", false, false},
  };
  for (const ReplyPair& pair : pairs) {
    EXPECT_EQ(same_reply(pair.seen, pair.replayed, pair.ordered), pair.same)
        << pair.seen << " | " << pair.replayed;
    // Only the seen side is digested beforehand, as when the judge has dropped its text; the
    // expected result stays that of the text comparison.
    EXPECT_EQ(same_reply(digest_of(pair.seen), pair.replayed, pair.ordered), pair.same)
        << pair.seen << " | " << pair.replayed;
  }
}

TEST(ReplyCompareTest, ALargeReplyIsKeptAsItsDigestAndFirstLine) {
  std::string rows = "id|v\n";
  for (int i = 0; i < 20000; ++i) rows += std::to_string(i) + "|" + std::to_string(i * 7) + "\n";
  // The rest of the test depends on rows being over the limit, since a smaller reply would be kept
  // whole.
  ASSERT_GT(rows.size(), MAX_KEPT_REPLY_BYTES);
  SentStatement large;
  take_reply(large, rows);
  EXPECT_TRUE(large.answered);
  EXPECT_FALSE(large.reply_kept);
  EXPECT_EQ(large.reply, "id|v");
  EXPECT_TRUE(gives_reply(large, rows, true));
  std::string changed = rows;
  // Skips the final line feed to hit the last digit: 19999 * 7 = 139993 becomes 139999. Size and
  // number of lines stay the same, so only the hashes can show the change.
  changed[changed.size() - 2] = '9';
  EXPECT_FALSE(gives_reply(large, changed, false));
  // The same rows in another order: the same multiset, not the same bytes.
  std::string swapped = "id|v\n1|7\n0|0\n" + rows.substr(std::string("id|v\n0|0\n1|7\n").size());
  // The new prefix is as long as the one it replaces, so both replies have the same size and
  // lines, and only the order of bytes differs.
  EXPECT_TRUE(gives_reply(large, swapped, false));
  EXPECT_FALSE(gives_reply(large, swapped, true));
  // The count of 20001 is the 20000 rows plus the header line.
  EXPECT_EQ(shown_reply(large), "id|v\n(a reply of " + std::to_string(rows.size()) +
                                    " bytes and 20001 lines, in full in the transcript; the "
                                    "judge kept its digest and first line)\n");
  SentStatement small;
  take_reply(small, "v\n1\n");
  EXPECT_TRUE(small.reply_kept);
  EXPECT_EQ(small.reply, "v\n1\n");
  EXPECT_EQ(shown_reply(small), "v\n1\n");
}

}  // namespace

}  // namespace judge

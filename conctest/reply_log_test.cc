#include "conctest/reply_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

TEST(ReplyLengthTest, CountsBytesUpToNulWithinCountAndBuffer) {
  char buffer[8] = {'a', 'b', 'c', '\0', 'x', 0, 0, 0};
  EXPECT_EQ(reply_length(buffer, 0, sizeof buffer), 0u);
  EXPECT_EQ(reply_length(buffer, -1, sizeof buffer), 0u);
  EXPECT_EQ(reply_length(buffer, 2, sizeof buffer), 2u);  // the count bounds the text
  EXPECT_EQ(reply_length(buffer, 5, sizeof buffer), 3u);  // the first NUL ends it
  char full[8];
  std::memset(full, 'z', sizeof full);
  EXPECT_EQ(reply_length(full, 8, sizeof full), 8u);   // a full buffer has no NUL
  EXPECT_EQ(reply_length(full, 99, sizeof full), 8u);  // never past the buffer
}

TEST(AppendReplyTest, AppendsRepliesWithNothingBetween) {
  std::ostringstream log;
  append_reply(log, "A\n", 2, 8192);
  append_reply(log, "", -1, 8192);
  append_reply(log, "B", 1, 8192);
  EXPECT_EQ(log.str(), "A\nB");
}

// A buffered stream buffer that hands its bytes on only when flushed.
class HeldBuffer : public std::streambuf {
 public:
  HeldBuffer() { setp(area_, area_ + sizeof area_); }
  std::string delivered;

 protected:
  int sync() override {
    delivered.append(pbase(), pptr());
    setp(area_, area_ + sizeof area_);
    return 0;
  }

 private:
  char area_[64];
};

TEST(AppendReplyTest, FlushesAfterEachReply) {
  HeldBuffer held;
  std::ostream log(&held);
  append_reply(log, "first", 5, 8192);
  EXPECT_EQ(held.delivered, "first");
  append_reply(log, "second", 6, 8192);
  EXPECT_EQ(held.delivered, "firstsecond");
}

// A stream buffer whose device is full: nothing it holds can be handed on.
class FullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  int sync() override { return -1; }
};

TEST(AppendReplyTest, SaysWhenTheReplyCouldNotBeWritten) {
  std::ostringstream good;
  EXPECT_TRUE(append_reply(good, "A", 1, 8192));
  EXPECT_TRUE(append_reply(good, "", 0, 8192));  // nothing to write is no failure

  FullBuffer full;
  std::ostream log(&full);
  EXPECT_FALSE(append_reply(log, "A", 1, 8192));
  std::ostream flush_only(&full);
  EXPECT_FALSE(append_reply(flush_only, "", 0, 8192));  // the flush fails too
}

}  // namespace

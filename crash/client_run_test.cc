// What counts as in flight at the kill, from the recorded send and reply times.
#include "crash/client_run.h"

#include <gtest/gtest.h>

namespace crash {
namespace {

StatementRecord record(int64_t sent_us, int64_t replied_us) {
  StatementRecord made;
  made.sent_us = sent_us;
  made.replied_us = replied_us;
  return made;
}

TEST(StatementsInFlight, SentBeforeTheKillAndNotAnsweredByThen) {
  ClientLog log;
  log.statements = {
      record(10, 20),   // answered before the kill at 100
      record(90, -1),   // no reply at all: in flight
      record(95, 130),  // its reply was read after the kill: in flight at it
      record(100, -1),  // sent at the kill's moment: in flight
      record(120, -1),  // sent after the kill: not
  };
  EXPECT_EQ(statements_in_flight({log}, 100), 3);
  EXPECT_EQ(statements_in_flight({log, log}, 100), 6);
  EXPECT_EQ(statements_in_flight({log}, 5), 0);
}

TEST(OkReply, WithOrWithoutItsLineFeed) {
  EXPECT_TRUE(is_ok_reply("OK\n"));
  EXPECT_TRUE(is_ok_reply("OK"));
  EXPECT_FALSE(is_ok_reply("OK then\n"));
  EXPECT_FALSE(is_ok_reply("ERROR: no\n"));
  EXPECT_FALSE(is_ok_reply(""));
}

}  // namespace
}  // namespace crash

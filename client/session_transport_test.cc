// The one statement exchange, on the fake transport: what it says for each way a statement can
// end, and that it waits no longer than its limit.

#include "client/session_transport.h"

#include <gtest/gtest.h>

#include "client/testing/fake_transport.h"

namespace dbclient {

namespace {

struct ExchangeCase {
  const char* sql;
  common::StatusKind kind;
  bool sent;
  const char* text;  // the reply on success, else the status's message
};

TEST(ExchangeTest, SaysWhatCameBackByKind) {
  FakeScript script;
  script.replies["select 1"] = "1\n";
  // This statement goes out in full and gets no answer, so its time-out comes from the await and
  // sent is true.
  script.silent.insert("select pg_sleep(9)");
  script.closes.insert("quit");
  // Here the send itself times out. The kind is the same as for the silent statement, so sent and
  // the message tell the two apart.
  script.stops_reading.insert("insert big");
  FakeTransport transport(script);
  const ExchangeCase cases[] = {
      {"select 1", common::StatusKind::OK, true, "1\n"},
      {"select pg_sleep(9)", common::StatusKind::TIMED_OUT, true, "no reply within 300 ms"},
      {"insert big", common::StatusKind::TIMED_OUT, false,
       "the server stopped reading: no room for the statement for 300 ms"},
      {"quit", common::StatusKind::CLOSED_BY_PEER, true, "connection closed by the server"},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.sql);
    // Each case gets its own connection, because "quit" leaves the one it ran on closed.
    common::Result<int> connection = transport.open(ServerAddress{}, ConnectOptions{});
    ASSERT_TRUE(connection.ok());
    int64_t start = transport.clock().now_us();
    Exchange answer = exchange(transport, *connection, c.sql, 300);
    EXPECT_EQ(answer.status.kind(), c.kind) << answer.status.message();
    EXPECT_EQ(answer.sent, c.sent);
    EXPECT_EQ(answer.status.ok() ? answer.reply.text : answer.status.message(), c.text);
    // The clock counts microseconds, so the 300 ms limit is 300,000. One limit is enough although
    // send and await each have their own: "insert big" uses it up in the send and returns before
    // any await.
    EXPECT_LE(transport.clock().now_us() - start, 300'000);
    transport.close(*connection);
  }
}

TEST(ExchangeTest, ASendOnAConnectionTheServerClosedFailsUnsent) {
  FakeScript script;
  script.closes.insert("quit");
  FakeTransport transport(script);
  common::Result<int> connection = transport.open(ServerAddress{}, ConnectOptions{});
  ASSERT_TRUE(connection.ok());
  // This statement still goes out; the close is found while its reply is awaited.
  ASSERT_TRUE(exchange(transport, *connection, "quit", 100).status.is_closed_by_peer());
  // The next send fails, so no reply is awaited and the message is the send's own, not "connection
  // closed by the server".
  Exchange after = exchange(transport, *connection, "select 1", 100);
  EXPECT_FALSE(after.sent);
  EXPECT_TRUE(after.status.is_closed_by_peer());
  EXPECT_EQ(after.status.message(), "cannot send: Broken pipe");
}

}  // namespace

}  // namespace dbclient

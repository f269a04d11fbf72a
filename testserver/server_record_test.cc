/*
 * Drives a ServerRecord directly, without sockets: the tests play the server loop by adding
 * connections, bytes and statements, then check the views, the text form and the waits from a
 * second thread.
 */
#include "testserver/server_record.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace testserver {
namespace {

using namespace std::string_literals;

TEST(ServerRecordTest, NumbersConnectionsAndKeepsBytesAndStatementsApart) {
  ServerRecord record;
  EXPECT_EQ(record.add_connection(), 1);
  EXPECT_EQ(record.add_connection(), 2);
  // The s suffix keeps the bytes after an embedded NUL. This read completes "x" and leaves "y"
  // open until the lone NUL two calls later, with connection 1's statement recorded in between.
  record.add_bytes(2, "x\0y"s, {{2, "x"}});
  record.add_bytes(1, "a\0"s, {{1, "a"}});
  record.add_bytes(2, "\0"s, {{2, "y"}});
  record.add_closed();

  EXPECT_EQ(record.accepted(), 2);
  EXPECT_EQ(record.closed(), 1);
  EXPECT_EQ(record.statement_count(), 3u);
  EXPECT_EQ(record.statements(2), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(record.statements(1), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(record.statements(3).empty());
  std::vector<ReceivedStatement> all = record.statements();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].conn, 1);  // reading order, across connections
  EXPECT_EQ(record.received(2), "x\0y\0"s);
  EXPECT_EQ(record.received(0), "");
  EXPECT_EQ(record.received(3), "");

  record.clear();
  EXPECT_EQ(record.accepted(), 0);
  EXPECT_EQ(record.statement_count(), 0u);
  EXPECT_EQ(record.add_connection(), 1);  // numbering starts again
}

TEST(ServerRecordTest, TextEscapesControlBytesAndShowsUnterminatedTails) {
  ServerRecord record;
  record.add_connection();
  record.add_connection();
  record.add_connection();
  record.add_bytes(1, "a\\b\nc\r\x01\0tail\x1f"s, {{1, "a\\b\nc\r\x01"}});
  record.add_bytes(2, "done\0"s, {{2, "done"}});
  record.add_bytes(3, "only part", {});
  // Statement lines come first, then the tails by connection. Connection 2 ends in a NUL and so
  // has no "!" line; connection 3 never had a NUL, so all its bytes are the tail.
  EXPECT_EQ(record.to_text(), "1:a\\\\b\\nc\\r\\x01\n2:done\n1!tail\\x1f\n3!only part\n");
}

TEST(ServerRecordTest, WaitsWakeWhenAnotherThreadAddsWhatTheyWaitFor) {
  ServerRecord record;
  EXPECT_FALSE(record.wait_for_connections(1, 1));  // nothing comes: the time-out ends the wait
  std::thread writer([&] {
    int conn = record.add_connection();
    record.add_bytes(conn, "s\0"s, {{conn, "s"}});
    record.add_closed();
  });
  // The writer may be ahead of these waits or behind them. Both orders pass, because the counts
  // only grow here and each wait tests its condition before sleeping.
  EXPECT_TRUE(record.wait_for_connections(1, 10'000));
  EXPECT_TRUE(record.wait_for_statements(1, 10'000));
  EXPECT_TRUE(record.wait_for_closed(1, 10'000));
  writer.join();
}

}  // namespace
}  // namespace testserver

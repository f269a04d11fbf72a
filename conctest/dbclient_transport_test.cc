// The dbclient transport against the stand-in server: the reply that send_recv_sql received is
// what receive() and poll() then give, and a close instead of a reply reads as CLOSED.

#include "conctest/dbclient_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "testserver/stand_in_server.h"

namespace conctest {

namespace {

using testserver::CloseRule;
using testserver::Hangup;
using testserver::ServerScript;
using testserver::TestServer;

TEST(DbclientTransportTest, GivesTheReplyTheSendReceivedAndThenACloseAsClosed) {
  ServerScript script;
  script.closes = {CloseRule{1, 2, Hangup::INSTEAD_OF_REPLY}};
  TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("dt"), script).ok())
      << server.error();
  DbclientTransport transport(server.unix_path().c_str(), "127.0.0.1", 8765);
  common::Result<int> opened = transport.open({}, {});
  ASSERT_TRUE(opened.ok());
  int connection = *opened;
  bool ready = true;
  EXPECT_EQ(transport.poll(&connection, 1, -1, &ready), 0u);  // nothing sent: nothing to take
  EXPECT_FALSE(ready);

  EXPECT_TRUE(transport.send(connection, "select 1", -1).ok());
  EXPECT_EQ(transport.poll(&connection, 1, -1, &ready), 1u);
  EXPECT_TRUE(ready);
  dbclient::Reply reply = transport.receive(connection, dbclient::ReceiveWait::NONE);
  EXPECT_EQ(reply.outcome, dbclient::ReceiveOutcome::REPLY);
  EXPECT_EQ(reply.text, "1:select 1");
  EXPECT_EQ(transport.receive(connection, dbclient::ReceiveWait::UP_TO_TIME_OUT).outcome,
            dbclient::ReceiveOutcome::NOTHING_YET);  // taken

  EXPECT_TRUE(transport.send(connection, "select 2", -1).ok());
  dbclient::Reply closed = transport.await(connection, -1, nullptr);
  EXPECT_EQ(closed.outcome, dbclient::ReceiveOutcome::CLOSED);
  EXPECT_TRUE(closed.status.is_closed_by_peer());
  bool ended = false;
  EXPECT_EQ(transport.take_unexpected(connection, ended), "");
  EXPECT_FALSE(ended);
  transport.close(connection);
}

}  // namespace

}  // namespace conctest

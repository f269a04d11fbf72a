// The dbclient transport against the stand-in server: the reply that send_recv_sql received is
// what receive() and poll() then give, and a close instead of a reply reads as CLOSED.

#include "conctest/dbclient_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "testserver/stand_in_server.h"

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
  int connection = -1;
  std::string error;
  ASSERT_EQ(transport.open({}, 0, -1, nullptr, connection, error), LinkOpen::OPEN);
  bool ready = true;
  EXPECT_EQ(transport.poll(&connection, 1, -1, &ready), 0u);  // nothing sent: nothing to take
  EXPECT_FALSE(ready);

  EXPECT_EQ(transport.send(connection, "select 1", -1, error), Sent::ALL);
  EXPECT_EQ(transport.poll(&connection, 1, -1, &ready), 1u);
  EXPECT_TRUE(ready);
  ReceivedReply reply = transport.receive(connection, false);
  EXPECT_EQ(reply.kind, ReceivedReply::REPLY);
  EXPECT_EQ(reply.text, "1:select 1");
  EXPECT_EQ(transport.receive(connection, true).kind, ReceivedReply::NOTHING_YET);  // taken

  EXPECT_EQ(transport.send(connection, "select 2", -1, error), Sent::ALL);
  EXPECT_EQ(transport.await(connection, -1, nullptr).kind, ReceivedReply::CLOSED);
  bool ended = false;
  EXPECT_EQ(transport.take_unexpected(connection, ended), "");
  EXPECT_FALSE(ended);
  transport.close(connection);
}

}  // namespace

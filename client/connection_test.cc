/*
 * Drives the connection functions over real local sockets and checks the outcome, kind, error
 * number and exact text they report. The first group of tests covers connects that open, fail,
 * time out or are stopped; the second sends statements on an open connection and looks at how the
 * receive or the send ends. The peer is a TestServer, whose ServerScript has to be filled in
 * before start, or a FullBacklog that leaves a connect waiting. Where a wait is to be interrupted,
 * an AlarmEvery5ms is alive around the call. An opened connection holds a bare descriptor, so the
 * tests close it themselves.
 */
#include "client/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "client/dbclient.h"
#include "client/testing/client_test_util.h"
#include "gtest/gtest.h"
#include "testserver/stand_in_server.h"

namespace {

using dbclient::ConnectOptions;
using dbclient::ConnectStep;
using dbclient::ReceiveOutcome;
using dbclient::ReceiveWait;
using testserver::Hangup;
using testserver::ServerScript;
using testserver::TestServer;

TEST(ClientConnect, FailuresSayWhereAndWhy) {
  const int refused_port = refusing_port();
  const std::string missing = "/tmp/client-connection-test-no-such-socket";
  // 5 + 103 = 108 characters, the shortest path that is refused: the address holds 108 bytes and
  // the closing NUL needs one of them.
  const std::string too_long = "/tmp/" + std::string(103, 'x');
  dbclient::ServerAddress refused_address;
  refused_address.port = refused_port;
  dbclient::ServerAddress missing_address;
  missing_address.unix_socket_path = missing;
  dbclient::ServerAddress long_address;
  long_address.unix_socket_path = too_long;
  struct Case {
    dbclient::ServerAddress address;
    int error_number;
    std::string message;
  } cases[] = {
      {missing_address, ENOENT, "cannot connect to " + missing + ": No such file or directory"},
      {long_address, ENAMETOOLONG, "cannot connect to " + too_long + ": File name too long"},
      {refused_address, ECONNREFUSED,
       "cannot connect to 127.0.0.1:" + std::to_string(refused_port) + ": Connection refused"},
  };
  for (const Case& c : cases) {
    // Default options mean no time-out and no stop flag, so each case has to fail by itself; an
    // attempt that was repeated instead would hang the test.
    dbclient::Connection connection = dbclient::connect_server(c.address, {});
    EXPECT_FALSE(connection.open()) << c.message;
    EXPECT_EQ(connection.fd, -1);
    EXPECT_EQ(connection.failed_step, ConnectStep::CONNECT);
    EXPECT_EQ(connection.status.message(), c.message);
    EXPECT_TRUE(connection.status.is_failed()) << c.message;
    EXPECT_EQ(connection.status.error_number(), c.error_number);
  }
}

TEST(ClientConnect, AnUnknownHostFailsAtTheLookup) {
  dbclient::ServerAddress address;
  // The top-level name "invalid" is reserved and never registered, so the lookup cannot find a
  // host.
  address.host = "no-such-host.invalid";
  // 65543, whose low 16 bits are 7: the message is expected to say ":7:", the port as it would be
  // used and not as it was given.
  address.port = 65536 + 7;
  dbclient::Connection connection = dbclient::connect_server(address, {});
  EXPECT_TRUE(connection.status.is_failed());
  EXPECT_EQ(connection.failed_step, ConnectStep::LOOKUP);
  // The reason in the words of the library's gethostbyname report, as the default runs print it.
  ASSERT_EQ(gethostbyname(address.host.c_str()), nullptr);
  // Copied at once, because a later lookup may overwrite h_errno; it belongs to the lookup
  // repeated just above, not to the one inside connect_server.
  const int resolver_error = h_errno;
  EXPECT_EQ(connection.status.message(),
            std::string("cannot connect to no-such-host.invalid:7: ") + hstrerror(resolver_error));
  EXPECT_TRUE(connection.status.is_failed());
}

TEST(ClientConnect, OpensBlockingCloseOnExecConnectionsOverUnixAndTcp) {
  for (bool over_unix : {true, false}) {
    // Each transport gets a server of its own, and its path or port is read back only after the
    // start has succeeded.
    TestServer server;
    common::Status started =
        over_unix ? server.start_unix(testserver::unique_socket_path("open")) : server.start_tcp(0);
    ASSERT_TRUE(started.ok()) << started.message();
    dbclient::ServerAddress address;
    // A path takes precedence over the port, so setting the port in both rounds does no harm;
    // without a path the second round goes over TCP.
    if (over_unix) address.unix_socket_path = server.unix_path();
    address.port = server.port();
    dbclient::Connection connection = dbclient::connect_server(address, {});
    ASSERT_TRUE(connection.open()) << connection.status.message();
    EXPECT_TRUE(connection.status.ok());
    EXPECT_NE(fcntl(connection.fd, F_GETFD) & FD_CLOEXEC, 0);
    // The connect itself does not block, but the descriptor it hands over must: on a non-blocking
    // one, a receive meant to wait would return EAGAIN at once.
    EXPECT_EQ(fcntl(connection.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(dbclient::send_statement(connection.fd, "hello", -1).ok());
    dbclient::Reply reply = dbclient::await_reply(connection.fd, -1);
    EXPECT_EQ(reply.outcome, ReceiveOutcome::REPLY);
    EXPECT_EQ(reply.text, "1:hello");
    close(connection.fd);
  }
}

// A server that listens but accepts nothing is tried until the time-out, and taken once it has
// room; a time-out of 0 tries once.
TEST(ClientConnect, AFullBacklogIsGivenUpAtTheTimeOutAndTakenOnceThereIsRoom) {
  FullBacklog backlog;
  // With room in the backlog the connects below would open at once and say nothing about
  // time-outs, so the test stops here.
  ASSERT_TRUE(backlog.full()) << "the backlog never filled";
  for (int64_t timeout_ms : {0, 30}) {
    ConnectOptions options;
    options.timeout_ms = timeout_ms;
    dbclient::Connection connection = dbclient::connect_unix(backlog.path(), options);
    EXPECT_TRUE(connection.status.is_timed_out());
    EXPECT_EQ(connection.fd, -1);
    EXPECT_EQ(connection.status.message(), "cannot connect to " + backlog.path() +
                                               ": the server accepted no connection within " +
                                               std::to_string(timeout_ms) + " ms");
    EXPECT_TRUE(connection.status.is_timed_out());
  }
  backlog.accept_one();
  // No time limit is given, so this attempt relies on the place that accept_one has just freed;
  // without it the connect would go on trying.
  dbclient::Connection connection = dbclient::connect_unix(backlog.path(), {});
  EXPECT_TRUE(connection.open()) << connection.status.message();
  close(connection.fd);
}

// The stop flag ends a connect that would wait without limit: set before it starts, or set by a
// signal while it waits for a full backlog; a signal alone does not.
TEST(ClientConnect, TheStopFlagEndsAConnectThatWaits) {
  FullBacklog backlog;
  ASSERT_TRUE(backlog.full()) << "the backlog never filled";
  // Already set before the connect starts. As no time-out is given and the backlog is full, the
  // flag alone can end the attempt.
  volatile std::sig_atomic_t stopped = 1;
  ConnectOptions options;
  options.stop = &stopped;
  dbclient::Connection connection = dbclient::connect_unix(backlog.path(), options);
  EXPECT_TRUE(connection.status.is_interrupted());
  EXPECT_EQ(connection.status.message(), "cannot connect to " + backlog.path() + ": interrupted");
  EXPECT_TRUE(connection.status.is_interrupted());

  // Lives to the end of the test, so the alarms also fall into the third connect, which has no
  // stop flag.
  AlarmEvery5ms timer;
  options.stop = AlarmEvery5ms::stop_flag();
  connection = dbclient::connect_unix(backlog.path(), options);
  EXPECT_TRUE(connection.status.is_interrupted());
  // Shows that an alarm was really delivered, and that the connect was not ended by something else
  // before one came.
  EXPECT_GT(AlarmEvery5ms::count(), 0);

  options.stop = nullptr;
  // Forty milliseconds would hold about eight alarms 5 ms apart. With the flag taken away the wait
  // must be resumed after each, and the result must be the time-out, not an interruption.
  options.timeout_ms = 40;
  connection = dbclient::connect_unix(backlog.path(), options);
  EXPECT_TRUE(connection.status.is_timed_out()) << "the alarms did not end it";
}

// A server that closes: the receive finds the close, a take of unexpected bytes sees the end, and
// over a Unix-domain socket the next send fails without SIGPIPE.
TEST(ClientExchange, AServerThatClosesIsSeenByReceiveTakeAndSend) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::INSTEAD_OF_REPLY}};
  TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("close"), script).ok());
  dbclient::Connection connection = dbclient::connect_unix(server.unix_path(), {});
  ASSERT_TRUE(connection.open());
  int fd = connection.fd;
  EXPECT_TRUE(dbclient::send_statement(fd, "a", -1).ok());
  // Has to come before the take: this call waits until the close has arrived, while the take does
  // not wait and could otherwise run too early and find no end.
  dbclient::Reply closed = dbclient::await_reply(fd, -1);
  EXPECT_EQ(closed.outcome, ReceiveOutcome::CLOSED);
  EXPECT_TRUE(closed.status.is_closed_by_peer());
  EXPECT_EQ(closed.status.message(), "connection closed by the server");
  bool ended = false;
  EXPECT_EQ(dbclient::take_unexpected_bytes(fd, ended), "");
  EXPECT_TRUE(ended);
  // Where SIGPIPE has its default action, raising it would kill the test process in this call, so
  // getting a status back is part of the check.
  common::Status sent = dbclient::send_statement(fd, "b", -1);
  EXPECT_EQ(sent.message(), "cannot send: Broken pipe");
  EXPECT_TRUE(sent.is_closed_by_peer());
  EXPECT_EQ(sent.error_number(), EPIPE);
  close(fd);
}

TEST(ClientExchange, AResetIsAFailedReceive) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::RESET}};
  TestServer server;
  ASSERT_TRUE(server.start_tcp(0, script).ok());
  dbclient::ServerAddress address;
  address.port = server.port();
  dbclient::Connection connection = dbclient::connect_server(address, {});
  ASSERT_TRUE(connection.open());
  EXPECT_TRUE(dbclient::send_statement(connection.fd, "a", -1).ok());
  dbclient::Reply reply = dbclient::await_reply(connection.fd, -1);
  // A reset is FAILED and not CLOSED, yet its kind below is closed by the peer, so a caller that
  // decides by kind treats both ends alike.
  EXPECT_EQ(reply.outcome, ReceiveOutcome::FAILED);
  EXPECT_EQ(reply.status.message(), "receive failed: Connection reset by peer");
  EXPECT_TRUE(reply.status.is_closed_by_peer());
  close(connection.fd);
}

// Each way to wait, on a statement the server never answers, and on a reply that fills the buffer.
TEST(ClientExchange, ReceivesWaitAsTheyAreTold) {
  ServerScript script;
  script.silent = {"quiet"};
  // 8192 + 10 = 8202 bytes, ten more than one receive takes, so that the reply arrives cut.
  script.replies["big"] = std::string(RESPONSE_BUFFER_SIZE + 10, 'b');
  TestServer server;
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("recv"), script).ok());
  ConnectOptions options;
  // This one setting is read in two ways below: UP_TO_TIME_OUT reports its passing as NOTHING_YET,
  // UNTIL_DATA as a failure.
  options.receive_timeout_ms = 20;
  dbclient::Connection connection = dbclient::connect_unix(server.unix_path(), options);
  ASSERT_TRUE(connection.open());
  int fd = connection.fd;
  // One unanswered statement serves all four waits that follow, since none of them finds a byte to
  // take.
  ASSERT_TRUE(dbclient::send_statement(fd, "quiet", -1).ok());
  dbclient::Reply nothing = dbclient::receive_reply(fd, ReceiveWait::NONE);
  EXPECT_EQ(nothing.outcome, ReceiveOutcome::NOTHING_YET);
  EXPECT_TRUE(nothing.status.ok()) << "nothing yet is no failure of a receive that does not wait";
  EXPECT_EQ(dbclient::receive_reply(fd, ReceiveWait::UP_TO_TIME_OUT).outcome,
            ReceiveOutcome::NOTHING_YET);
  char buffer[16];
  // Calls receive_into directly because a Reply has no error_number field, and the EAGAIN is to be
  // checked.
  dbclient::Receipt receipt =
      dbclient::receive_into(fd, buffer, sizeof buffer, ReceiveWait::UNTIL_DATA);
  EXPECT_EQ(receipt.outcome, ReceiveOutcome::FAILED) << "the receive time-out is a failure here";
  EXPECT_EQ(receipt.error_number, EAGAIN);
  EXPECT_TRUE(receipt.status.is_timed_out());
  // The limit of 10 ms is shorter than the connection's 20 ms receive time-out, and the message
  // must name the limit.
  dbclient::Reply late = dbclient::await_reply(fd, 10);
  EXPECT_EQ(late.outcome, ReceiveOutcome::NOTHING_YET);
  EXPECT_TRUE(late.status.is_timed_out());
  EXPECT_EQ(late.status.message(), "no reply within 10 ms");

  // "quiet" is never answered, so the next bytes on this connection can only be the reply to
  // "big".
  ASSERT_TRUE(dbclient::send_statement(fd, "big", -1).ok());
  dbclient::Reply reply = dbclient::await_reply(fd, -1);
  ASSERT_EQ(reply.outcome, ReceiveOutcome::REPLY);
  EXPECT_TRUE(reply.filled);
  EXPECT_EQ(reply.text, std::string(RESPONSE_BUFFER_SIZE, 'b'));
  close(fd);
}

// A signal ends await_reply's wait when it sets the stop flag.
TEST(ClientExchange, TheStopFlagEndsTheWaitForAReply) {
  ServerScript script;
  script.silent = {"quiet"};
  TestServer server;  // its thread blocks every signal, so each alarm lands here
  ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("stop"), script).ok());
  dbclient::Connection connection = dbclient::connect_unix(server.unix_path(), {});
  ASSERT_TRUE(connection.open());
  ASSERT_TRUE(dbclient::send_statement(connection.fd, "quiet", -1).ok());
  // Started after the connect and the send, so that the alarms fall into the wait for the reply.
  AlarmEvery5ms timer;
  dbclient::Reply reply = dbclient::await_reply(connection.fd, -1, AlarmEvery5ms::stop_flag());
  EXPECT_EQ(reply.outcome, ReceiveOutcome::NOTHING_YET);
  // A limit that passes gives NOTHING_YET as well; only the kind tells the two apart.
  EXPECT_TRUE(reply.status.is_interrupted());
  EXPECT_GT(AlarmEvery5ms::count(), 0);
  close(connection.fd);
}

// A server that stops reading fills the socket: the send gives up at its time-out, and a signal
// while it waits for room ends it or not as the caller says.
TEST(ClientExchange, ASendThatFindsNoRoomGivesUpAtItsTimeOut) {
  ServerScript script;
  script.read_chunk = 1;
  // A pause of 60000 ms is far longer than the 50 ms the send may wait, so no useful room appears
  // meanwhile.
  script.read_pause_ms = 60000;
  // 8 << 20 is 8388608 bytes. The text must exceed what the socket can buffer, or the send would
  // finish without ever waiting.
  const std::string huge(8 << 20, 'x');
  // The second row expects the same result as the undisturbed first one: time spent before an
  // alarm must count towards the 50 ms. If each resumed wait began a new 50 ms, alarms 5 ms apart
  // would keep the send from ever timing out.
  struct Case {
    bool alarms;
    dbclient::OnSignal on_signal;
    common::StatusKind kind;
    std::string message;
  } cases[] = {
      {false, dbclient::OnSignal::END_WAIT, common::StatusKind::TIMED_OUT,
       "the server stopped reading: no room for the statement for 50 ms"},
      {true, dbclient::OnSignal::WAIT_ON, common::StatusKind::TIMED_OUT,
       "the server stopped reading: no room for the statement for 50 ms"},
      {true, dbclient::OnSignal::END_WAIT, common::StatusKind::INTERRUPTED,
       "cannot send: interrupted"},
  };
  for (const Case& c : cases) {
    // A new server and connection for each row, because a send that gives up leaves the socket
    // full and part of a statement in it.
    TestServer server;  // its thread blocks every signal, so each alarm lands here
    ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("full"), script).ok());
    dbclient::Connection connection = dbclient::connect_unix(server.unix_path(), {});
    ASSERT_TRUE(connection.open());
    common::Status sent;
    if (c.alarms) {
      // Its scope is this branch, so it covers the send but neither the connect before it nor the
      // next row.
      AlarmEvery5ms timer;
      sent = dbclient::send_statement(connection.fd, huge, 50, c.on_signal);
      EXPECT_GT(AlarmEvery5ms::count(), 0);
    } else {
      sent = dbclient::send_statement(connection.fd, huge, 50, c.on_signal);
    }
    EXPECT_EQ(sent.message(), c.message);
    EXPECT_EQ(sent.kind(), c.kind) << c.message;
    close(connection.fd);
  }
}

}  // namespace

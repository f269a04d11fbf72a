#include "client/dbclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/client_test_util.h"

namespace {

using namespace std::string_literals;
using testserver::CloseRule;
using testserver::Hangup;
using testserver::pattern_reply;
using testserver::ServerScript;

// Quotes regex metacharacters of a path so that it can sit inside an expected message.
std::string regex_quote(const std::string& text) {
  std::string quoted;
  for (char ch : text) {
    if (std::strchr(".[]()*+?{}|^$\\", ch) != nullptr) quoted += '\\';
    quoted += ch;
  }
  return quoted;
}

using DbclientExchange = ClientTest;

TEST_F(DbclientExchange, StatementGoesOutWithOneNulAndReplyFillsZeroedBuffer) {
  start_unix();
  int fd = connect();
  const std::vector<std::string> statements = {"select 1", "", "ends in cr\r",
                                               std::string(5000, 'q')};
  std::string expected_bytes;
  char response[RESPONSE_BUFFER_SIZE];
  for (const std::string& sql : statements) {
    std::memset(response, 0x55, sizeof response);
    int count = send_recv_sql(fd, sql, response);
    std::string reply = "1:" + sql;
    ASSERT_EQ(count, static_cast<int>(reply.size())) << sql;
    EXPECT_EQ(std::string(response, count), reply);
    EXPECT_TRUE(all_zero(response + count, RESPONSE_BUFFER_SIZE - count));
    expected_bytes += sql + '\0';
  }
  EXPECT_EQ(server_.received(1), expected_bytes);
  disconnect(fd);
  EXPECT_TRUE(server_.wait_for_closed(1));
}

TEST_F(DbclientExchange, SendSqlDiscardsTheReplyAndReturnsItsLength) {
  start_tcp();
  int fd = connect();
  EXPECT_EQ(send_sql(fd, "abc"), 5);  // "1:abc"
  EXPECT_EQ(send_sql(fd, ""), 2);
  EXPECT_EQ(server_.received(1), "abc\0\0"s);
  disconnect(fd);
}

TEST_F(DbclientExchange, FullBufferReplyHasNoNul) {
  ServerScript script;
  script.reply_size = RESPONSE_BUFFER_SIZE;
  start_unix(script);
  int fd = connect();
  char response[RESPONSE_BUFFER_SIZE];
  ASSERT_EQ(send_recv_sql(fd, "x", response), RESPONSE_BUFFER_SIZE);
  EXPECT_EQ(std::string(response, RESPONSE_BUFFER_SIZE), pattern_reply(RESPONSE_BUFFER_SIZE));
  disconnect(fd);
}

// A reply longer than the buffer, or one that arrives in pieces, is taken as the one receive
// delivers it; the rest is what the next exchange receives.
TEST_F(DbclientExchange, RestOfALongOrSplitReplyGoesToTheNextExchange) {
  struct Case {
    size_t reply_size;
    size_t split_at;
  } cases[] = {{10000, 0}, {40, 7}};
  for (const Case& c : cases) {
    ServerScript script;
    script.reply_size = c.reply_size;
    script.split_at = c.split_at;
    script.split_pause_ms = 100;
    testserver::TestServer server;
    ASSERT_TRUE(server.start_unix(testserver::unique_socket_path("long"), script).ok());
    int fd = connect_database(server.unix_path().c_str(), nullptr, 0);
    char response[RESPONSE_BUFFER_SIZE];
    int first = send_recv_sql(fd, "a", response);
    ASSERT_GT(first, 0);
    std::string got(response, first);
    if (c.split_at > 0) {
      EXPECT_EQ(first, static_cast<int>(c.split_at));
    }
    int second = send_recv_sql(fd, "b", response);
    ASSERT_GT(second, 0);
    got.append(response, second);
    EXPECT_GE(got.size(), c.reply_size);  // the second exchange took the rest of the first reply
    EXPECT_EQ(got,
              (pattern_reply(c.reply_size) + pattern_reply(c.reply_size)).substr(0, got.size()));
    disconnect(fd);
  }
}

TEST_F(DbclientExchange, ClosedConnectionReturnsZeroAndSaysSoOnStdout) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::INSTEAD_OF_REPLY}};
  start_unix(script);
  int fd = connect();
  char response[RESPONSE_BUFFER_SIZE];
  std::memset(response, 0x55, sizeof response);
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_recv_sql(fd, "a", response), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connection has been closed\n");
  EXPECT_TRUE(all_zero(response, RESPONSE_BUFFER_SIZE));
  disconnect(fd);
}

TEST_F(DbclientExchange, BrokenConnectionReturnsNegativeAndSaysSoOnStderr) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::RESET}};
  start_tcp(script);
  int fd = connect();
  char response[RESPONSE_BUFFER_SIZE];
  std::memset(response, 0x55, sizeof response);
  testing::internal::CaptureStderr();
  EXPECT_LT(send_recv_sql(fd, "a", response), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Connection was broken: Connection reset by peer\n");
  EXPECT_TRUE(all_zero(response, RESPONSE_BUFFER_SIZE));
  disconnect(fd);
}

// A write to a connection the server has closed fails with EPIPE instead of raising SIGPIPE.
TEST_F(DbclientExchange, WriteToClosedConnectionIsSendErrorAndExitOne) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::INSTEAD_OF_REPLY}};
  start_unix(script);
  EXPECT_EXIT(
      {
        int fd = connect();
        send_sql(fd, "a");  // the server hangs up here
        send_sql(fd, "b");
      },
      testing::ExitedWithCode(1), "^Send Error 32: Broken pipe\n$");
}

// Over TCP the kernel takes a statement for a connection whose server has closed it: the send
// succeeds, and the receive finds the close (0) or, once the server's reset has come back, the
// reset (< 0). The process goes on either way.
TEST_F(DbclientExchange, OverTcpASendAfterTheServersCloseSucceedsAndTheReceiveFindsIt) {
  ServerScript script;
  script.closes = {{0, 1, Hangup::INSTEAD_OF_REPLY}};
  start_tcp(script);
  int fd = connect();
  char response[RESPONSE_BUFFER_SIZE];
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(send_recv_sql(fd, "a", response), 0);  // the server hangs up here
  int second = send_recv_sql(fd, "b", response);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(second, 0);
  if (second == 0) {
    EXPECT_EQ(out, "Connection has been closed\nConnection has been closed\n");
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(out, "Connection has been closed\n");
    EXPECT_EQ(err, "Connection was broken: Connection reset by peer\n");
  }
  disconnect(fd);
}

// Timer signals interrupt the write of a statement far larger than the socket buffer while the
// server reads it slowly: the write comes back short or fails with EINTR, and must be continued.
TEST_F(DbclientExchange, InterruptedWriteIsContinuedUntilTheWholeStatementIsOut) {
  ServerScript script;
  script.read_chunk = 64 * 1024;
  script.read_pause_ms = 20;
  script.reply_size = 2;
  start_unix(script);
  int fd = connect();
  AlarmEvery5ms timer;
  const std::string sql(4 << 20, 'w');
  // The write takes about 64 pauses of 20 ms; stop the timer well before the receive. The stopper
  // starts with SIGALRM blocked, so that every alarm lands on the thread that writes.
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    AlarmEvery5ms::stop();
  });
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  char response[RESPONSE_BUFFER_SIZE];
  int count = send_recv_sql(fd, sql, response);
  stopper.join();
  EXPECT_GT(AlarmEvery5ms::count(), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(server_.received(1).size(), sql.size() + 1);
  EXPECT_EQ(server_.received(1), sql + '\0');
  disconnect(fd);
}

// Timer signals arrive while the exchange waits for a delayed reply: the interrupted receive is
// made again, so the reply is returned to this statement and not left for the next one.
TEST_F(DbclientExchange, InterruptedReceiveWaitsOnForTheReply) {
  ServerScript script;
  script.reply_delay_ms = 100;
  start_unix(script);  // the server's thread blocks every signal, so each alarm lands here
  int fd = connect();
  char response[RESPONSE_BUFFER_SIZE];
  testing::internal::CaptureStderr();
  int first;
  {
    AlarmEvery5ms timer;
    first = send_recv_sql(fd, "first", response);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GE(AlarmEvery5ms::count(), 2);
  EXPECT_EQ(first, 7);
  EXPECT_STREQ(response, "1:first");
  EXPECT_EQ(send_recv_sql(fd, "second", response), 8);
  EXPECT_STREQ(response, "1:second");
  disconnect(fd);
}

using DbclientConnect = ClientTest;

TEST_F(DbclientConnect, SocketPathWinsOverHostAndPort) {
  start_unix();
  int fd = connect_database(server_.unix_path().c_str(), "no-such-host.invalid", 1);
  EXPECT_EQ(send_sql(fd, "via unix"), 10);
  EXPECT_EQ(server_.statements(1), std::vector<std::string>{"via unix"});
  disconnect(fd);
}

// The descriptors are plain sockets: programs the caller executes inherit them.
TEST_F(DbclientConnect, ConnectionsAreNotCloseOnExec) {
  for (bool over_unix : {true, false}) {
    testserver::TestServer server;
    common::Status started =
        over_unix ? server.start_unix(testserver::unique_socket_path("exec")) : server.start_tcp(0);
    ASSERT_TRUE(started.ok()) << started.message();
    int fd = over_unix ? connect_database(server.unix_path().c_str(), nullptr, 0)
                       : connect_database(nullptr, "127.0.0.1", server.port());
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << (over_unix ? "unix" : "tcp");
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking";
    disconnect(fd);
  }
}

// A server whose backlog is full is waited for, as a blocking connect waits, until it has room.
TEST(DbclientUnixConnect, AFullBacklogIsWaitedForUntilThereIsRoom) {
  FullBacklog backlog;
  ASSERT_TRUE(backlog.full()) << "the backlog never filled";
  std::thread acceptor([&backlog] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    backlog.accept_one();
  });
  int fd = connect_database(backlog.path().c_str(), nullptr, 0);
  acceptor.join();
  EXPECT_GE(fd, 0);
  disconnect(fd);
}

TEST_F(DbclientConnect, OnlyTheLowSixteenBitsOfThePortCount) {
  start_tcp();
  const int port = server_.port();
  const int ports[] = {port, port + 65536, port - 65536, port + 3 * 65536};
  for (int p : ports) {
    int fd = connect_database(nullptr, "127.0.0.1", p);
    EXPECT_GT(send_sql(fd, std::to_string(p)), 0);
    disconnect(fd);
  }
  EXPECT_EQ(server_.connections_accepted(), 4);
  EXPECT_EQ(server_.statements(4), std::vector<std::string>{std::to_string(ports[3])});
}

TEST_F(DbclientConnect, HostNameIsResolved) {
  start_tcp();
  int fd = connect_database(nullptr, "localhost", server_.port());
  EXPECT_GT(send_sql(fd, "by name"), 0);
  EXPECT_EQ(server_.statements(1), std::vector<std::string>{"by name"});
  disconnect(fd);
}

// A path that does not fit sockaddr_un is refused rather than cut to a different socket's name.
TEST_F(DbclientConnect, UnixPathOfLength108OrMoreIsRefused) {
  std::string fits = "/tmp/" + std::to_string(getpid()) + "-";
  fits += std::string(107 - fits.size(), 'f');
  remove_at_exit(fits);
  ASSERT_TRUE(server_.start_unix(fits).ok()) << server_.error();
  int fd = init_unix_sock(fits.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_GT(send_sql(fd, "fits"), 0);
  disconnect(fd);

  for (size_t length : {108, 200}) {
    std::string too_long = fits + std::string(length - fits.size(), 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_unix_sock(too_long.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "failed to connect to server. unix socket path '" + too_long +
                  "'. error File name too long");
  }
  EXPECT_EQ(server_.connections_accepted(), 1);
  // A death test's child runs the test afresh, with another pid: use a fixed name here.
  std::string refused = "/tmp/" + std::string(103, 'x');
  EXPECT_EXIT(connect_database(refused.c_str(), "127.0.0.1", 1), testing::ExitedWithCode(1),
              "^failed to connect to server\\. unix socket path '" + refused +
                  "'\\. error File name too long$");
}

TEST_F(DbclientConnect, FailedUnixConnectReportsWithoutLineEndAndReturnsMinusOne) {
  const std::string missing = "/tmp/dbclient-test-no-such-socket";
  testing::internal::CaptureStderr();
  EXPECT_EQ(init_unix_sock(missing.c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "failed to connect to server. unix socket path '" + missing +
                "'. error No such file or directory");
  EXPECT_EXIT(connect_database(missing.c_str(), "127.0.0.1", 1), testing::ExitedWithCode(1),
              "^failed to connect to server\\. unix socket path '" + regex_quote(missing) +
                  "'\\. error No such file or directory$");
}

TEST(DbclientTcpConnect, RefusedConnectionReportsAndEndsConnectDatabase) {
  int port = refusing_port();
  testing::internal::CaptureStderr();
  EXPECT_EQ(init_tcp_sock("127.0.0.1", port), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to connect. errmsg=111:Connection refused\n");
  EXPECT_EXIT(connect_database(nullptr, "127.0.0.1", port), testing::ExitedWithCode(1),
              "^Failed to connect\\. errmsg=111:Connection refused\n$");
}

// With no descriptor left to the process, neither connect function can create its socket: each
// says so in its own words and returns -1.
TEST(DbclientSocketCreation, FailureIsReportedAndMinusOneReturned) {
  ASSERT_NE(gethostbyname("127.0.0.1"), nullptr);  // the resolver reads its files now, not below
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  testing::internal::CaptureStderr();  // its file is opened while descriptors are still allowed
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  int unix_result = init_unix_sock("/tmp/dbclient-test-no-such-socket");
  int tcp_result = init_tcp_sock("127.0.0.1", 1);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "failed to create unix socket. Too many open files"
            "create socket error. errmsg=24:Too many open files\n");
  EXPECT_EQ(unix_result, -1);
  EXPECT_EQ(tcp_result, -1);
}

// The message carries the resolver's own error, not errno's "0:Success".
TEST(DbclientTcpConnect, UnknownHostReportsResolverErrorAndEndsConnectDatabase) {
  const char* host = "no-such-host.invalid";
  ASSERT_EQ(gethostbyname(host), nullptr);
  int error = h_errno;
  ASSERT_NE(error, 0);
  std::string expected =
      "gethostbyname failed. errmsg=" + std::to_string(error) + ":" + hstrerror(error) + "\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(init_tcp_sock(host, 8765), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  EXPECT_EXIT(connect_database(nullptr, host, 8765), testing::ExitedWithCode(1),
              "^" + regex_quote(expected) + "$");
}

}  // namespace

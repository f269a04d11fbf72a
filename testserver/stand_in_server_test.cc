/*
 * Runs a TestServer against plain blocking client sockets and checks replies, connection ends and
 * the record. Small helpers connect, send and receive with a time-out, so that silence can be told
 * from a closed or reset connection. Where a test depends on connection numbers or on the server
 * having read something, it waits on the record first, since the server works in its own thread.
 * The cases cover echo and fixed replies, close rules, timing, slow reading, lock waits,
 * descriptor leaks and failed starts.
 */
#include "testserver/stand_in_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "gtest/gtest.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace testserver {
namespace {

using namespace std::string_literals;

int connect_unix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most all but the last byte is copied; the address was zeroed, so the path stays
  // NUL-terminated.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int connect_tcp(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void send_bytes(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
  // the test process.
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// One recv with a time-out, as the client does it: returns the count and fills reply.
ssize_t receive_once(int fd, std::string& reply, int timeout_ms = 5000) {
  pollfd p{fd, POLLIN, 0};
  // -2 keeps a time-out apart from 0 for the end of the stream and -1 for an error. An end or a
  // reset also makes poll() return 1, so recv() gets to report it. On -2 reply keeps its old
  // content.
  if (poll(&p, 1, timeout_ms) != 1) return -2;  // nothing arrived
  char buffer[70000];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  // A count of -1 must not reach assign(), where it would become a huge size.
  reply.assign(buffer, n > 0 ? n : 0);
  return n;
}

// Reads until total bytes have arrived (or the stream ends).
std::string receive_all(int fd, size_t total) {
  // A time-out or error also ends the loop, so the result can be shorter than total; it can be
  // longer when the last piece brings extra bytes.
  std::string all, piece;
  while (all.size() < total && receive_once(fd, piece) > 0) all += piece;
  return all;
}

int open_fd_count() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

TEST(TestServer, EchoesWithConnectionNumberAndRecordsRawBytes) {
  TestServer server;
  ASSERT_TRUE(server.start_unix(unique_socket_path("echo")).ok()) << server.error();
  int first = connect_unix(server.unix_path());
  // Waiting for the accept before connecting again fixes the numbers: first is connection 1,
  // second is 2.
  ASSERT_TRUE(server.wait_for_connections(1));
  int second = connect_unix(server.unix_path());
  ASSERT_TRUE(server.wait_for_connections(2));
  std::string reply;

  send_bytes(second, "select 1"s + '\0');
  ASSERT_GT(receive_once(second, reply), 0);
  EXPECT_EQ(reply, "2:select 1");
  send_bytes(first, "x\r"s + '\0');
  ASSERT_GT(receive_once(first, reply), 0);
  EXPECT_EQ(reply, "1:x\r");
  // A lone NUL is an empty statement, and its echo is the bare prefix "1:".
  send_bytes(first, "\0"s);
  ASSERT_GT(receive_once(first, reply), 0);
  EXPECT_EQ(reply, "1:");
  send_bytes(first, "tail");  // no NUL: recorded, but not a statement
  close(first);
  close(second);
  // Nothing answers "tail", so the close is what shows that the server has read the connections to
  // their end.
  ASSERT_TRUE(server.wait_for_closed(2));

  EXPECT_EQ(server.received(1), "x\r\0\0tail"s);
  EXPECT_EQ(server.received(2), "select 1\0"s);
  EXPECT_EQ(server.statements(1), (std::vector<std::string>{"x\r", ""}));
  std::vector<ReceivedStatement> all = server.statements();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].conn, 2);
  EXPECT_EQ(all[1].conn, 1);
  EXPECT_EQ(all[1].text, "x\r");

  test_support::TempDir dir;
  const std::string record = dir.file("record.txt");
  const common::Status written = server.write_record(record);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(test_support::read_file(record), "2:select 1\n1:x\\r\n1:\n1!tail\n");
}

TEST(TestServer, TcpOnEphemeralPortWithFixedAndSilentReplies) {
  ServerScript script;
  script.replies["a"] = "A";
  script.replies["b"] = "B";
  script.silent.insert("quiet");
  TestServer server;
  ASSERT_TRUE(server.start_tcp(0, script).ok()) << server.error();
  ASSERT_GT(server.port(), 0);
  int fd = connect_tcp(server.port());
  ASSERT_GE(fd, 0);
  std::string reply;
  send_bytes(fd, "b\0"s);
  ASSERT_GT(receive_once(fd, reply), 0);
  EXPECT_EQ(reply, "B");
  send_bytes(fd, "quiet\0"s);
  // No reply within 200 ms counts as silence. The exchange after it shows that the connection is
  // still being read.
  EXPECT_EQ(receive_once(fd, reply, 200), -2);
  send_bytes(fd, "a\0"s);
  ASSERT_GT(receive_once(fd, reply), 0);
  EXPECT_EQ(reply, "A");
  EXPECT_EQ(server.statements(1), (std::vector<std::string>{"b", "quiet", "a"}));
  close(fd);
}

// Opens count connections to the server's socket, each accepted before the next is made, so that
// fds[i] is the server's connection i + 1.
void connect_in_order(TestServer& server, int* fds, int count) {
  for (int i = 0; i < count; ++i) {
    fds[i] = connect_unix(server.unix_path());
    ASSERT_TRUE(server.wait_for_connections(i + 1));
  }
}

TEST(TestServer, CloseRulesEndTheRightConnectionTheRightWay) {
  ServerScript script;
  // Fields are connection, statement count and way of closing. The last rule covers every
  // connection at its second statement and closes after the reply by default; connections 2 and 3
  // meet their own rules at their first statement.
  script.closes = {{2, 1, Hangup::INSTEAD_OF_REPLY}, {3, 1, Hangup::RESET}, {0, 2}};
  TestServer server;
  ASSERT_TRUE(server.start_unix(unique_socket_path("close"), script).ok()) << server.error();
  int fds[3];
  // A failed ASSERT in the helper only leaves the helper. The macro stops the test too, before it
  // uses descriptors that were never set.
  ASSERT_NO_FATAL_FAILURE(connect_in_order(server, fds, 3));
  std::string reply;
  // Connection 1: the rule for every connection; answered twice, then closed.
  send_bytes(fds[0], "p\0"s);
  ASSERT_GT(receive_once(fds[0], reply), 0);
  send_bytes(fds[0], "q\0"s);
  ASSERT_GT(receive_once(fds[0], reply), 0);
  EXPECT_EQ(reply, "1:q");
  EXPECT_EQ(receive_once(fds[0], reply), 0);
  // Connection 2: closed in place of the first reply.
  send_bytes(fds[1], "r\0"s);
  EXPECT_EQ(receive_once(fds[1], reply), 0);
  // Connection 3: reset in place of the first reply.
  send_bytes(fds[2], "s\0"s);
  // Cleared so that an old ECONNRESET cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(receive_once(fds[2], reply), -1);
  EXPECT_EQ(errno, ECONNRESET);
  EXPECT_TRUE(server.wait_for_closed(3));
  for (int fd : fds) close(fd);
}

TEST(TestServer, ExactSizeSplitAndDelayedReplies) {
  ServerScript script;
  script.reply_size = 10000;
  script.split_at = 100;
  script.split_pause_ms = 300;
  script.reply_delay_ms = 200;
  TestServer server;
  ASSERT_TRUE(server.start_tcp(0, script).ok()) << server.error();
  int fd = connect_tcp(server.port());
  std::string reply;
  // Taken before the send, so the measured time includes the whole 200 ms delay.
  auto begin = std::chrono::steady_clock::now();
  send_bytes(fd, "x\0"s);
  EXPECT_EQ(receive_once(fd, reply, 100), -2);  // still delayed
  ASSERT_GT(receive_once(fd, reply), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
  // The other 9900 bytes follow 300 ms later, which lets one receive see the first 100 alone.
  EXPECT_EQ(reply, pattern_reply(100));  // the first piece alone
  std::string rest = receive_all(fd, 9900);
  EXPECT_EQ(reply + rest, pattern_reply(10000));
  // Bytes 24 to 27 give 24, 25, 0 and 1 modulo 26: "YZAB".
  EXPECT_EQ(pattern_reply(28).substr(24), "YZAB");
  close(fd);
}

TEST(TestServer, SlowReaderTakesLargeStatementWhole) {
  ServerScript script;
  script.read_chunk = 4096;
  script.read_pause_ms = 1;
  script.reply_size = 2;
  TestServer server;
  ASSERT_TRUE(server.start_unix(unique_socket_path("slow"), script).ok()) << server.error();
  int fd = connect_unix(server.unix_path());
  std::string big(1 << 20, 'z');
  // The statement is 1048577 bytes with its NUL, so reads of at most 4096 bytes need 257 or more,
  // each followed by a 1 ms pause. The send can block until the server has drained enough, and the
  // reply gets a longer time-out.
  send_bytes(fd, big + '\0');
  std::string reply;
  ASSERT_GT(receive_once(fd, reply, 30000), 0);
  EXPECT_EQ(reply, "AB");
  EXPECT_EQ(server.received(1), big + '\0');
  close(fd);
}

// True when fd has something to read right now, without waiting.
bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  // An ended or reset connection counts as readable too.
  return poll(&p, 1, 0) == 1;
}

ServerScript lock_script() {
  ServerScript script;
  // Two separate locks, so that two connections can each hold one and ask for the other's.
  script.lock_takes = {{"take a", "a"}, {"take b", "b"}};
  script.lock_releases = {"commit"};
  return script;
}

TEST(TestServer, LockWaiterIsAnsweredWhenTheHolderReleasesBeforeTheReleaseItself) {
  TestServer server;
  ASSERT_TRUE(server.start_unix(unique_socket_path("lock"), lock_script()).ok()) << server.error();
  int fds[3];
  ASSERT_NO_FATAL_FAILURE(connect_in_order(server, fds, 3));
  std::string reply;
  send_bytes(fds[0], "take a\0"s);
  ASSERT_GT(receive_once(fds[0], reply), 0);
  EXPECT_EQ(reply, "1:take a");
  send_bytes(fds[0], "take a\0"s);  // the holder may take it again
  ASSERT_GT(receive_once(fds[0], reply), 0);
  // Two waiters, and a statement the first of them sends while it waits.
  send_bytes(fds[1], "take a\0"s);
  send_bytes(fds[2], "take a\0"s);
  send_bytes(fds[1], "later\0"s);
  // Five statements are the holder's two and the waiters' three. Without this wait the commit
  // could be read before the others are queued.
  ASSERT_TRUE(server.wait_for_statements(5));
  EXPECT_EQ(receive_once(fds[1], reply, 100), -2);
  EXPECT_FALSE(readable_now(fds[2]));

  send_bytes(fds[0], "commit\0"s);
  ASSERT_GT(receive_once(fds[0], reply), 0);
  EXPECT_EQ(reply, "1:commit");
  // The first waiter's reply, and the one held behind it, went out before the commit's.
  EXPECT_TRUE(readable_now(fds[1]));
  // "2:take a" is 8 bytes and "2:later" is 7, hence 15. Connection 2 now holds the lock, so
  // connection 3 still waits.
  EXPECT_EQ(receive_all(fds[1], 15), "2:take a2:later");
  EXPECT_FALSE(readable_now(fds[2]));

  // The end of the holder's connection releases too.
  close(fds[1]);
  ASSERT_GT(receive_once(fds[2], reply), 0);
  EXPECT_EQ(reply, "3:take a");
  close(fds[0]);
  close(fds[2]);
}

TEST(TestServer, TwoConnectionsThatWaitForEachOthersLockDeadlockUntilOneEnds) {
  TestServer server;
  ASSERT_TRUE(server.start_tcp(0, lock_script()).ok()) << server.error();
  int first = connect_tcp(server.port());
  int second = connect_tcp(server.port());
  std::string reply;
  send_bytes(first, "take a\0"s);
  ASSERT_GT(receive_once(first, reply), 0);
  send_bytes(second, "take b\0"s);
  ASSERT_GT(receive_once(second, reply), 0);
  send_bytes(first, "take b\0"s);
  send_bytes(second, "take a\0"s);
  // Both crossing requests must have been read before the silence below can mean a deadlock.
  ASSERT_TRUE(server.wait_for_statements(4));
  EXPECT_EQ(receive_once(first, reply, 200), -2);
  EXPECT_FALSE(readable_now(second));
  // Ending the first connection releases "a", which goes to the second; the second still holds "b"
  // as well.
  close(first);
  ASSERT_GT(receive_once(second, reply), 0);
  EXPECT_EQ(reply, "2:take a");
  close(second);
}

TEST(TestServer, ManyStartStopCyclesLeakNoDescriptors) {
  int before = open_fd_count();
  for (int i = 0; i < 200; ++i) {
    TestServer server;
    bool tcp = i % 2 == 0;
    ASSERT_TRUE(tcp ? server.start_tcp(0).ok()
                    : server.start_unix(unique_socket_path("cycle")).ok())
        << server.error();
    int fd = tcp ? connect_tcp(server.port()) : connect_unix(server.unix_path());
    ASSERT_GE(fd, 0);
    // Makes sure that an accepted connection is open on the server's side when stop() runs, so
    // each cycle also tests that it is closed.
    ASSERT_TRUE(server.wait_for_connections(1));
    std::string path = server.unix_path();
    server.stop();
    close(fd);
    if (!tcp) {
      EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    }
  }
  // Even rounds use TCP and odd ones a Unix path, 100 of each; one descriptor left behind per
  // round would show up here many times over.
  EXPECT_EQ(open_fd_count(), before);
}

TEST(TestServer, StartFailsCleanlyOnBadAddress) {
  TestServer server;
  const common::Status missing_dir = server.start_unix("/nonexistent-dir/x.sock");
  EXPECT_EQ(missing_dir.message(), "listen on /nonexistent-dir/x.sock: No such file or directory");
  EXPECT_EQ(server.error(), missing_dir.message());
  // 120 bytes do not fit a Unix socket address, which holds 108 on Linux. This failure has its own
  // message without the system's text.
  const std::string too_long(120, 'p');
  EXPECT_EQ(server.start_unix(too_long).message(), "socket path too long: " + too_long);
  // Neither attempt got as far as starting a thread.
  EXPECT_FALSE(server.running());
}

}  // namespace
}  // namespace testserver

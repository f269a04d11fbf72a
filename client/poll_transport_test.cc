// The poll transport's own time-outs against real sockets, with limits short enough to keep the
// tests fast: a send that finds no room, and a server whose backlog is full.

#include "client/poll_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testserver/stand_in_server.h"

namespace dbclient {

namespace {

TEST(PollTransportTest, ASendWithoutRoomStopsAtItsTimeOut) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);  // nobody reads pair[1]
  PollTransport& transport = PollTransport::instance();
  int64_t start = transport.clock().now_us();
  // The 8 MiB statement is meant to exceed what the socket buffers hold, so the send has to wait
  // for room that never comes.
  common::Status sent = transport.send(pair[0], std::string(8 << 20, 'x'), 50);
  int64_t elapsed_ms = (transport.clock().now_us() - start) / 1000;
  EXPECT_TRUE(sent.is_timed_out());
  EXPECT_EQ(sent.message(), "the server stopped reading: no room for the statement for 50 ms");
  // Only a lower bound is checked, since a busy machine may wake the thread later than 50 ms.
  EXPECT_GE(elapsed_ms, 50);
  transport.close(pair[0]);
  close(pair[1]);
}

TEST(PollTransportTest, AServerThatAcceptsNothingTimesOut) {
  std::string path = testserver::unique_socket_path("pt");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds keeps the final zero of the cleared address as the
  // terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;
  // Non-blocking connects fill the queue, as nothing accepts them, until one fails at once instead
  // of waiting. The descriptor is stored before its connect, so the failed one is closed below
  // too. The bound of 100 ends the loop on a system that keeps queueing.
  for (int i = 0; i < 100; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    queued.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
  }
  ASSERT_LT(queued.size(), 100u) << "the backlog never filled";
  ServerAddress server;
  server.unix_socket_path = path;
  ConnectOptions options;
  options.timeout_ms = 50;
  common::Result<int> connection = PollTransport::instance().open(server, options);
  ASSERT_FALSE(connection.ok());
  EXPECT_TRUE(connection.status().is_timed_out());
  EXPECT_EQ(connection.status().message(),
            "cannot connect to " + path + ": the server accepted no connection within 50 ms");
  for (int fd : queued) close(fd);
  close(listener);
  // bind created a file at this path, and closing the listener does not remove it.
  unlink(path.c_str());
}

}  // namespace

}  // namespace dbclient

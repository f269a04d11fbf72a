/*
 * Exercises the listening functions against real sockets on the local machine. The Unix-domain
 * cases take a path from socket_path, listen on it, then look at the file's mode or connect as a
 * client, and unlink the file at the end because closing a socket leaves its file behind. The TCP
 * case is one chain: the port the system picked is read back, then used by a client and by a
 * second listen that must fail. ScopedUmask changes state shared by the whole process, so these
 * cases rely on no other thread creating files meanwhile.
 */
#include "serverio/listen_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error_text.h"

namespace serverio {
namespace {

// A socket path of exactly `length` bytes under /tmp, unique to this process and tag, with no
// file at it.
std::string socket_path(const std::string& tag, size_t length = 0) {
  // The length is only ever padded up to: the default 0, or a length shorter than the prefix,
  // leaves the path as built. The process id keeps two runs at the same time apart, and the unlink
  // clears a file left by an earlier run with the same id.
  std::string path = "/tmp/sio-" + std::to_string(getpid()) + "-" + tag;
  if (length > path.size()) path += std::string(length - path.size(), 'x');
  unlink(path.c_str());
  return path;
}

// True as soon as the kernel queues the connection in the listener's backlog, so no accept is
// needed. The path must be shorter than sun_path, as the copy is not bounded here; the zeroed
// address supplies the closing NUL.
bool connects_unix(const std::string& path) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Sets the process's umask for the scope of the object.
class ScopedUmask {
 public:
  // umask() returns the mask it replaces, so one call both sets the new mask and yields the one to
  // restore.
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(ListenUnixTest, OwnerOnlySocketFileWhateverTheUmaskAndUmaskRestored) {
  const std::string path = socket_path("mode");
  // With a mask of 0 nothing is taken from the file's mode, so the 0600 found below can only come
  // from owner_only.
  ScopedUmask open_umask(0);
  common::Result<UniqueFd> fd = listen_unix(path, {.backlog = 4, .owner_only = true});
  ASSERT_TRUE(fd.ok()) << fd.status().message();
  EXPECT_TRUE(fd->valid());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The mask can be read only by setting it; setting 0 again leaves it as the test had it.
  EXPECT_EQ(umask(0), 0u);  // the caller's umask is back
  EXPECT_TRUE(connects_unix(path));
  unlink(path.c_str());
}

TEST(ListenUnixTest, WithoutOwnerOnlyTheUmaskDecides) {
  const std::string path = socket_path("umask");
  // A socket file starts from 0777, and 0777 without the bits of 022 is 0755.
  ScopedUmask umask_022(022);
  common::Result<UniqueFd> fd = listen_unix(path, {});
  ASSERT_TRUE(fd.ok()) << fd.status().message();
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  unlink(path.c_str());
}

TEST(ListenUnixTest, AnExistingFileIsAnErrorUnlessReplaced) {
  const std::string path = socket_path("exists");
  UniqueFd file(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  // Starts at the other value, so that finding LISTEN afterwards proves the call wrote it.
  ListenStep step = ListenStep::SOCKET;
  common::Result<UniqueFd> taken = listen_unix(path, {}, &step);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(step, ListenStep::LISTEN);
  EXPECT_TRUE(taken.status().is_failed());
  EXPECT_EQ(taken.status().error_number(), EADDRINUSE);
  EXPECT_EQ(taken.status().message(),
            "cannot listen on unix socket " + path + ": Address already in use");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));  // left alone

  // The path still holds the regular file from above, so success here means that the file was
  // removed first.
  common::Result<UniqueFd> fd = listen_unix(path, {.replace_existing = true});
  ASSERT_TRUE(fd.ok()) << fd.status().message();
  EXPECT_TRUE(connects_unix(path));
  unlink(path.c_str());
}

TEST(ListenUnixTest, PathsUpTo107BytesFitAndLongerOnesAreRefused) {
  // 107 bytes and the NUL fill the 108 bytes of sun_path exactly; the 108-byte path below would
  // need 109.
  const std::string longest = socket_path("fits", 107);
  common::Result<UniqueFd> fd = listen_unix(longest, {});
  ASSERT_TRUE(fd.ok()) << fd.status().message();
  EXPECT_TRUE(connects_unix(longest));
  unlink(longest.c_str());

  const std::string too_long = socket_path("long", 108);
  ListenStep step = ListenStep::SOCKET;
  common::Result<UniqueFd> refused = listen_unix(too_long, {}, &step);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(step, ListenStep::LISTEN);
  EXPECT_TRUE(refused.status().is_bad_input());
  EXPECT_EQ(refused.status().error_number(), ENAMETOOLONG);
  EXPECT_EQ(refused.status().message(),
            "cannot listen on unix socket " + too_long + ": File name too long");
  // The refused call must not have left a file at the path.
  EXPECT_NE(access(too_long.c_str(), F_OK), 0);
}

TEST(ListenUnixTest, AMissingDirectoryIsAListenFailure) {
  common::Result<UniqueFd> missing = listen_unix("/nonexistent-dir-for-sio/s.sock", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.status().is_failed());
  EXPECT_EQ(missing.status().error_number(), ENOENT);
}

TEST(ListenTcpTest, PortZeroBindsAFreePortThatAcceptsNonBlockingConnections) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the initialization, which asks the system to pick a free one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  common::Result<UniqueFd> listening = listen_tcp(address, 4, "loopback");
  ASSERT_TRUE(listening.ok()) << listening.status().message();
  const UniqueFd& listener = *listening;
  EXPECT_NE(fcntl(listener.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(listener.get(), F_GETFD) & FD_CLOEXEC, 0);

  // This must come before the client connects; a listener that blocked would hang the test here
  // instead of giving EAGAIN.
  common::Result<UniqueFd> none = accept_connection(listener.get());  // nobody waits
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.status().error_number(), EAGAIN);
  EXPECT_EQ(none.status().message(), "cannot accept a connection: " + common::error_text(EAGAIN));

  common::Result<sockaddr_in> bound_or = bound_address(listener.get());
  ASSERT_TRUE(bound_or.ok()) << bound_or.status().message();
  sockaddr_in bound = *bound_or;
  EXPECT_NE(ntohs(bound.sin_port), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

  UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The kernel completes the handshake from the backlog, so one thread can connect first and
  // accept afterwards without a deadlock.
  ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  common::Result<UniqueFd> accepted = accept_connection(listener.get());
  ASSERT_TRUE(accepted.ok()) << accepted.status().message();
  // On Linux an accepted socket does not inherit these flags from its listener, so they have to be
  // set for each accepted connection.
  EXPECT_NE(fcntl(accepted->get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(accepted->get(), F_GETFD) & FD_CLOEXEC, 0);

  // The same port again, while it listens: refused, in the caller's name for the address.
  ListenStep step = ListenStep::SOCKET;
  // bound carries the real port, not 0, so this asks for the very port in use. On Linux
  // SO_REUSEADDR does not let a second socket bind while another one listens there.
  common::Result<UniqueFd> again = listen_tcp(bound, 4, "the same port", &step);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(step, ListenStep::LISTEN);
  EXPECT_EQ(again.status().error_number(), EADDRINUSE);
  EXPECT_EQ(again.status().message(), "cannot listen on the same port: Address already in use");

  // A descriptor that is no socket has no address to read.
  UniqueFd not_a_socket(open("/dev/null", O_RDONLY | O_CLOEXEC));
  common::Result<sockaddr_in> no_address = bound_address(not_a_socket.get());
  ASSERT_FALSE(no_address.ok());
  EXPECT_EQ(no_address.status().error_number(), ENOTSOCK);
}

}  // namespace
}  // namespace serverio

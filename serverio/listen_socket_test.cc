/*
 * Tests the listening functions on real sockets, with files under /tmp and the IPv4 loopback
 * address. Tests that need a usable path get it from socket_path(), which clears a leftover file,
 * and unlink it when done. The two tests about file modes fix the umask with ScopedUmask, so their
 * results do not depend on the one the test run inherits.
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
  std::string path = "/tmp/sio-" + std::to_string(getpid()) + "-" + tag;
  // Pads with x up to the asked length. The default of 0 adds nothing, and a path that is already
  // longer is not cut.
  if (length > path.size()) path += std::string(length - path.size(), 'x');
  unlink(path.c_str());
  return path;
}

// The path must be shorter than sun_path, as it is copied without a check. The connection succeeds
// without an accept, because the kernel queues it for the listener.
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
  // umask() returns the mask it replaces, so one call both sets the new mask and saves the old
  // one.
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(ListenUnixTest, OwnerOnlySocketFileWhateverTheUmaskAndUmaskRestored) {
  const std::string path = socket_path("mode");
  // A mask of 0 takes nothing away, so without owner_only the file would get mode 0777 and the
  // check for 0600 would fail.
  ScopedUmask open_umask(0);
  ListenError error;
  UniqueFd fd = listen_unix(path, {.backlog = 4, .owner_only = true}, error);
  ASSERT_TRUE(fd.valid()) << common::error_text(error.error_number);
  EXPECT_EQ(error.failure, ListenFailure::NONE);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The umask can only be read by setting it; setting 0 again changes nothing when the value is
  // right.
  EXPECT_EQ(umask(0), 0u);  // the caller's umask is back
  EXPECT_TRUE(connects_unix(path));
  unlink(path.c_str());
}

TEST(ListenUnixTest, WithoutOwnerOnlyTheUmaskDecides) {
  const std::string path = socket_path("umask");
  ScopedUmask umask_022(022);
  ListenError error;
  UniqueFd fd = listen_unix(path, {}, error);
  ASSERT_TRUE(fd.valid()) << common::error_text(error.error_number);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // 0777 without the bits of 022 is 0755.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  unlink(path.c_str());
}

TEST(ListenUnixTest, AnExistingFileIsAnErrorUnlessReplaced) {
  const std::string path = socket_path("exists");
  // A regular file, so that the later check can tell it from a socket put in its place.
  UniqueFd file(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  ListenError error;
  EXPECT_FALSE(listen_unix(path, {}, error).valid());
  EXPECT_EQ(error.failure, ListenFailure::LISTEN);
  EXPECT_EQ(error.error_number, EADDRINUSE);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Still a regular file: the failed call neither replaced it nor removed it while cleaning up.
  EXPECT_TRUE(S_ISREG(info.st_mode));  // left alone

  UniqueFd fd = listen_unix(path, {.replace_existing = true}, error);
  ASSERT_TRUE(fd.valid()) << common::error_text(error.error_number);
  EXPECT_TRUE(connects_unix(path));
  unlink(path.c_str());
}

TEST(ListenUnixTest, PathsUpTo107BytesFitAndLongerOnesAreRefused) {
  // 107 bytes and the closing NUL fill the 108 bytes of sun_path exactly; one more byte leaves no
  // room for the NUL.
  const std::string longest = socket_path("fits", 107);
  ListenError error;
  UniqueFd fd = listen_unix(longest, {}, error);
  ASSERT_TRUE(fd.valid()) << common::error_text(error.error_number);
  EXPECT_TRUE(connects_unix(longest));
  unlink(longest.c_str());

  const std::string too_long = socket_path("long", 108);
  EXPECT_FALSE(listen_unix(too_long, {}, error).valid());
  EXPECT_EQ(error.failure, ListenFailure::PATH_TOO_LONG);
  EXPECT_EQ(error.error_number, ENAMETOOLONG);
  // The length is checked before bind(), so no file appears, not even under a shortened name.
  EXPECT_NE(access(too_long.c_str(), F_OK), 0);
}

TEST(ListenUnixTest, AMissingDirectoryIsAListenFailure) {
  ListenError error;
  EXPECT_FALSE(listen_unix("/nonexistent-dir-for-sio/s.sock", {}, error).valid());
  // The socket itself can be created; it is bind() that finds no directory, hence LISTEN and not
  // SOCKET.
  EXPECT_EQ(error.failure, ListenFailure::LISTEN);
  EXPECT_EQ(error.error_number, ENOENT);
}

TEST(ListenTcpTest, PortZeroBindsAFreePortThatAcceptsNonBlockingConnections) {
  // The port stays 0 from the zeroed address, which asks the system to pick a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ListenError error;
  UniqueFd listener = listen_tcp(address, 4, error);
  ASSERT_TRUE(listener.valid()) << common::error_text(error.error_number);
  EXPECT_NE(fcntl(listener.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(listener.get(), F_GETFD) & FD_CLOEXEC, 0);

  // Cleared so that the EAGAIN below must come from this accept. On a blocking listener the call
  // would hang instead of failing.
  errno = 0;
  EXPECT_FALSE(accept_connection(listener.get()).valid());  // nobody waits
  EXPECT_EQ(errno, EAGAIN);

  // The chosen port is known only from the socket; the client needs it to connect.
  sockaddr_in bound{};
  ASSERT_TRUE(bound_address(listener.get(), bound));
  EXPECT_NE(ntohs(bound.sin_port), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

  UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  UniqueFd accepted = accept_connection(listener.get());
  ASSERT_TRUE(accepted.valid());
  // On Linux an accepted socket does not inherit these flags from its listener, so this checks
  // that accept_connection() asks for them itself.
  EXPECT_NE(fcntl(accepted.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(accepted.get(), F_GETFD) & FD_CLOEXEC, 0);

  // The same port again, while it listens: refused.
  EXPECT_FALSE(listen_tcp(bound, 4, error).valid());
  // SO_REUSEADDR does not let a second socket take a port on which another one is listening.
  EXPECT_EQ(error.failure, ListenFailure::LISTEN);
  EXPECT_EQ(error.error_number, EADDRINUSE);
}

}  // namespace
}  // namespace serverio

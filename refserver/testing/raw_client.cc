/*
 * A blocking test client around one descriptor, fd_, which a connect call must set up before
 * anything is sent or received. Statements go out through send_raw(), and incoming bytes come in
 * through receive_reply(), which limits the wait. Failures while receiving show only as empty or
 * short text, so a caller cannot tell a closed connection from a silent one.
 */
#include "refserver/testing/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {
namespace {

constexpr int WAIT_MS = 10'000;
constexpr std::size_t CLIENT_BUFFER_BYTES = 8192;

}  // namespace

RawClient::~RawClient() { close_now(); }

void RawClient::close_now() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool RawClient::connect_unix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for the NUL that the zeroed address supplies: with a 108-byte
  // sun_path, 107 bytes is the longest that fits.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd_ >= 0 &&
         connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool RawClient::connect_tcp(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd_ >= 0 &&
         connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool RawClient::send_raw(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would kill the test process. A short send is continued from the first unsent byte.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawClient::send_statement(std::string_view sql) {
  std::string wire(sql);
  wire.push_back('\0');
  return send_raw(wire);
}

std::string RawClient::receive_reply() {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, WAIT_MS) != 1) return "";
  std::vector<char> buffer(CLIENT_BUFFER_BYTES, '\0');
  const ssize_t count = recv(fd_, buffer.data(), buffer.size(), 0);
  if (count <= 0) return "";
  return std::string(buffer.data(), static_cast<std::size_t>(count));
}

std::string RawClient::receive_lines(std::size_t count) {
  std::string received;
  std::size_t lines = 0;
  while (lines < count) {
    const std::string piece = receive_reply();
    if (piece.empty()) break;
    // A piece may hold several lines or part of one, so the result can run past the requested
    // count. The wait limit applies to each piece, not to the whole call.
    lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    received += piece;
  }
  return received;
}

std::string RawClient::exchange(std::string_view sql) {
  if (!send_statement(sql)) return "";
  return receive_reply();
}

}  // namespace test_support

#pragma once
// Test-only: RawClient, a blocking client of the statement protocol written with plain POSIX
// calls, as the real client does: a statement is its bytes and one NUL, a reply is what one
// receive of 8,192 bytes returns. The refserver tests use it to see the bytes themselves.

#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connect_unix(const std::string& path);
  bool connect_tcp(const std::string& host, int port);

  // Writes all of `bytes` as they are (no NUL added).
  bool send_raw(std::string_view bytes);
  // Writes the statement and its NUL.
  bool send_statement(std::string_view sql);
  // One receive of at most 8,192 bytes, waiting at most ten seconds. Returns "" when the
  // connection closed, failed or stayed silent.
  std::string receive_reply();
  // Receives until `count` LF-ended lines have arrived (or the ten-second wait runs out).
  std::string receive_lines(std::size_t count);
  // send_statement, then receive_reply.
  std::string exchange(std::string_view sql);
  void close_now();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace test_support

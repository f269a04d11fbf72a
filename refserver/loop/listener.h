// The listening socket of the server, on a Unix-domain path or a TCP host and port.
#pragma once

#include <string>

#include "common/status.h"
#include "serverio/unique_fd.h"

namespace refserver {

// A bound, listening, non-blocking socket. Closes it on destruction and, for a Unix-domain
// socket, removes the socket file it created. A Unix-domain socket file is created owner-only
// (srw-------), whatever the umask.
class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds to `socket_path` when it is not empty, else to `host` and `port` (IPv4). An existing
  // file at the socket path is an error, not replaced. A failure's message names the address and
  // gives the system's error text.
  common::Status open(const std::string& socket_path, const std::string& host, int port);

  int fd() const { return fd_.get(); }

  // Where the socket listens, for the start-up line: the socket path, or "HOST:PORT" with the
  // port actually bound (so port 0 shows the one the system picked).
  const std::string& address() const { return address_; }

  // False when the socket listens on TCP at an address outside 127.0.0.0/8, so that other
  // machines may reach it.
  bool local_only() const { return local_only_; }

 private:
  common::Status open_unix(const std::string& path);
  common::Status open_tcp(const std::string& host, int port);

  serverio::UniqueFd fd_;
  std::string address_;
  std::string socket_path_;  // removed on destruction; empty for TCP
  bool local_only_ = false;
};

}  // namespace refserver

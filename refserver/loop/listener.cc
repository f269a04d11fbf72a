#include "refserver/loop/listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "common/result.h"
#include "serverio/listen_socket.h"

namespace refserver {
namespace {

constexpr int LISTEN_BACKLOG = 512;

using common::Status;

}  // namespace

// socket_path_ is set only once a Unix listen has succeeded, so an open() that failed on a path
// already taken leaves the other owner's file in place.
Listener::~Listener() {
  fd_.reset();
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

Status Listener::open(const std::string& socket_path, const std::string& host, int port) {
  if (!socket_path.empty()) return open_unix(socket_path);
  return open_tcp(host, port);
}

Status Listener::open_unix(const std::string& path) {
  local_only_ = true;  // reachable only through the file system of this machine
  // There is no authentication, so only the owner may connect. The umask is the process's, so
  // this must run before other threads create files. An existing file is not replaced.
  serverio::UnixListenOptions options;
  options.backlog = LISTEN_BACKLOG;
  options.owner_only = true;
  common::Result<serverio::UniqueFd> listening = serverio::listen_unix(path, options);
  if (!listening.ok()) return listening.status();
  fd_ = std::move(listening).value();
  socket_path_ = path;
  address_ = path;
  return Status();
}

Status Listener::open_tcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return Status::failure("cannot resolve host " + host + ": " + gai_strerror(rc));
  sockaddr_in address{};
  std::memcpy(&address, found->ai_addr, sizeof(address));
  freeaddrinfo(found);

  const std::string name = host + ":" + service;
  common::Result<serverio::UniqueFd> listening =
      serverio::listen_tcp(address, LISTEN_BACKLOG, name);
  if (!listening.ok()) return listening.status();
  fd_ = std::move(listening).value();
  // When the bound address cannot be read, the requested one is shown.
  if (common::Result<sockaddr_in> bound = serverio::bound_address(fd_.get()); bound.ok()) {
    address = *bound;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  address_ = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  local_only_ = (ntohl(address.sin_addr.s_addr) >> 24) == IN_LOOPBACKNET;
  return Status();
}

}  // namespace refserver

#pragma once
// Listening stream sockets for the servers, on a Unix-domain path or an IPv4 address: made
// non-blocking and close-on-exec, so that a poll loop can accept from them and no child process
// inherits them. The callers word their own error lines from the ListenError these return.

#include <netinet/in.h>

#include <string>

#include "serverio/unique_fd.h"

namespace serverio {

// Which step failed.
enum class ListenFailure {
  NONE,
  PATH_TOO_LONG,  // the path does not fit a Unix-domain address (108 bytes with its NUL)
  SOCKET,         // no socket could be created
  LISTEN,         // the socket could not be bound to the address or made to listen
};

struct ListenError {
  ListenFailure failure = ListenFailure::NONE;
  int error_number = 0;  // errno of the step that failed; ENAMETOOLONG for PATH_TOO_LONG
};

struct UnixListenOptions {
  int backlog = 128;
  // Remove a file already at the path first; when false an existing file is an error (LISTEN,
  // EADDRINUSE) and is left alone.
  bool replace_existing = false;
  // Create the socket file owner-only (srw-------) whatever the umask: there is no
  // authentication, and connecting needs write permission. Changes the process's umask for the
  // duration of bind(), so it must run before other threads create files.
  bool owner_only = false;
};

// Binds a Unix-domain stream socket to path and listens on it. Returns the socket, or an empty
// UniqueFd with error set. On success the socket file is the caller's to remove; on failure no
// file made by this call is left behind.
UniqueFd listen_unix(const std::string& path, const UnixListenOptions& options, ListenError& error);

// Binds a TCP socket to address (SO_REUSEADDR set, so a port left in TIME_WAIT can be taken
// again) and listens on it. Returns the socket, or an empty UniqueFd with error set.
UniqueFd listen_tcp(const sockaddr_in& address, int backlog, ListenError& error);

// The address a socket is bound to, for instance the port the system picked for port 0. Returns
// false, with errno set, when it cannot be read.
bool bound_address(int fd, sockaddr_in& address);

// Accepts one waiting connection from a listening socket, non-blocking and close-on-exec. An empty
// UniqueFd, with errno set (EAGAIN when none waits), when there is none.
UniqueFd accept_connection(int listen_fd);

}  // namespace serverio

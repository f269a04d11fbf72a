#pragma once
// Listening stream sockets for the servers, on a Unix-domain path or an IPv4 address: made
// non-blocking and close-on-exec, so that a poll loop can accept from them and no child process
// inherits them. A failure is a common::Status with the system's error number and a line in the
// servers' words; a caller that words a step its own way asks for the step.

#include <netinet/in.h>

#include <string>

#include "common/result.h"
#include "serverio/unique_fd.h"

namespace serverio {

// The step at which a listen failed, for callers that word each step their own way.
enum class ListenStep {
  SOCKET,  // no socket could be created
  LISTEN,  // the socket could not be bound to the address or made to listen, or the path does
           // not fit a Unix-domain address (108 bytes with its NUL)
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

// Binds a Unix-domain stream socket to path and listens on it. Returns the socket, or a failure:
// "cannot create unix socket: TEXT" (SOCKET), "cannot listen on unix socket PATH: TEXT" (LISTEN;
// kind bad input, ENAMETOOLONG, for a path that does not fit), with failed_step set when not null.
// On success the socket file is the caller's to remove; on failure no file made by this call is
// left behind.
common::Result<UniqueFd> listen_unix(const std::string& path, const UnixListenOptions& options,
                                     ListenStep* failed_step = nullptr);

// Binds a TCP socket to address (SO_REUSEADDR set, so a port left in TIME_WAIT can be taken
// again) and listens on it. Returns the socket, or a failure: "cannot create TCP socket: TEXT"
// (SOCKET), "cannot listen on NAME: TEXT" (LISTEN), name being how the caller names the address.
common::Result<UniqueFd> listen_tcp(const sockaddr_in& address, int backlog,
                                    const std::string& name, ListenStep* failed_step = nullptr);

// The address a socket is bound to, for instance the port the system picked for port 0; or the
// failure "cannot read the socket's address: TEXT".
common::Result<sockaddr_in> bound_address(int fd);

// Accepts one waiting connection from a listening socket, non-blocking and close-on-exec; or the
// failure "cannot accept a connection: TEXT" with the system's error number (EAGAIN when none
// waits, EINTR of kind interrupted).
common::Result<UniqueFd> accept_connection(int listen_fd);

}  // namespace serverio

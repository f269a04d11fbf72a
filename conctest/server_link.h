#pragma once
// Connections of the waiting run: opened without ending the process, with non-blocking sends and
// receives, so that one thread can poll every session's connection and a server that closes or
// stalls is reported instead of ending or holding the run.

#include <cstdint>
#include <string>

// Where the server listens.
struct ServerAddress {
  std::string unix_socket_path;  // empty: TCP to host:port
  std::string host = "127.0.0.1";
  int port = 8765;
};

// Opens a connection to address (a Unix path of 108 bytes or more is refused, TCP goes to the
// host's first IPv4 address on the low 16 bits of the port). Sends and receives on it take flags
// that never block, except receive_reply's waiting receive, which returns after at most
// receive_timeout_ms when that is above 0 (and waits without limit otherwise). Returns the
// descriptor, or -1 with the one-line reason in error: "conctest: cannot connect to WHERE: TEXT".
// Thread-safe.
int open_server_link(const ServerAddress& address, int64_t receive_timeout_ms, std::string& error);

// Sends sql and its NUL in full on the connection fd, waiting for room when the socket is full
// for at most timeout_ms in all from the first time it is full (-1: without limit). Never raises
// SIGPIPE. Returns true when everything went out, else false with the reason in error
// ("cannot send: TEXT").
bool send_statement(int fd, const std::string& sql, int64_t timeout_ms, std::string& error);

// One reply: what one receive of at most RESPONSE_BUFFER_SIZE bytes gave.
struct ReceivedReply {
  enum Kind { REPLY, NOTHING_YET, CLOSED, FAILED };
  Kind kind = NOTHING_YET;
  std::string text;   // REPLY: the bytes before the first NUL, as the reply log keeps them
  std::string error;  // FAILED: "receive failed: TEXT"
};

// Receives once on the connection fd (retrying on EINTR): without waiting (NOTHING_YET when
// nothing is there), or, with wait, for at most the connection's receive time-out (NOTHING_YET
// when it passes). The waiting receive is one system call where poll and a receive would be two.
ReceivedReply receive_reply(int fd, bool wait = false);

// The one receive that answers the statement just sent on fd, awaited for at most limit_ms (< 0:
// without limit); NOTHING_YET when the limit passes.
ReceivedReply await_reply(int fd, int64_t limit_ms);

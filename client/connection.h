#pragma once
// The client's connections to the server, none of which ends the process: a connect that gives
// up after a time-out or when a stop flag is set, a send that waits for room for a bounded time,
// and receives that wait or take only what is there. One thread can poll many connections with
// them, and a server that closes or stalls is reported to the caller, with the way it ended as the
// kind of the result's common::Status (timed out, interrupted, closed by the peer, failed), so a
// caller decides by kind without decoding outcomes of its own. dbclient's documented calls
// (client/dbclient.h) and conctest's runs are built on these functions; they are the tree's one
// client socket code. Every function is thread-safe.

#include <netinet/in.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/status.h"

namespace dbclient {

// Where the server listens.
struct ServerAddress {
  std::string unix_socket_path;  // empty: TCP to host:port
  std::string host = "127.0.0.1";
  int port = 8765;
};

// "PATH" for a Unix-domain address, else "HOST:PORT" with the port's low 16 bits.
std::string describe(const ServerAddress& address);

// Set by a program's signal handler when its work is to stop; null where nothing interrupts it.
using StopFlag = const volatile std::sig_atomic_t*;
inline bool stop_requested(StopFlag stop) { return stop != nullptr && *stop != 0; }

// The step at which a connect FAILED, for callers that word each step their own way.
enum class ConnectStep { LOOKUP, SOCKET, CONNECT };

struct ConnectOptions {
  // How long a server may take to accept (a full backlog, a slow handshake); -1: without limit.
  int64_t timeout_ms = -1;
  // Ends the attempt when set; a signal then interrupts the wait. Any other signal that interrupts
  // a wait is not the end: the attempt goes on.
  StopFlag stop = nullptr;
  // Above 0: a receive that waits on the connection returns after at most this long (SO_RCVTIMEO).
  int64_t receive_timeout_ms = 0;
};

// How a connect ended: open (status ok, with the socket in fd) or not, with why in status.
struct Connection {
  int fd = -1;  // open: the connected socket (blocking, close-on-exec), the caller's to close
  // Not open: "cannot connect to WHERE: TEXT" (kind failed, with the system's error number when
  // there is one), "cannot connect to WHERE: the server accepted no connection within N ms" (kind
  // timed out), "cannot connect to WHERE: interrupted" (kind interrupted, EINTR). The connect
  // starts as "not tried" (failed) until it is.
  common::Status status = common::Status::failure("cannot connect: not tried");
  ConnectStep failed_step = ConnectStep::CONNECT;  // failed: at which step
  bool open() const { return status.ok(); }
};

// Connects to the Unix-domain stream socket at path. A path of 108 bytes or more does not fit the
// address and FAILS at CONNECT with ENAMETOOLONG rather than being cut. The connect does not
// block: a server whose backlog is full is tried again every few milliseconds until it accepts,
// options.timeout_ms passes or options.stop is set.
Connection connect_unix(const std::string& path, const ConnectOptions& options);

// Connects over TCP to host_address on the low 16 bits of port; the handshake is awaited as
// connect_unix awaits a full backlog. WHERE in the messages is the dotted address and port.
Connection connect_ipv4(const in_addr& host_address, int port, const ConnectOptions& options);

// Connects to address: over the Unix-domain socket when it has a path, else over TCP to the first
// IPv4 address of its host (a name or a dotted address; a failed lookup FAILS at LOOKUP with the
// resolver's text). WHERE in the messages is describe(address).
Connection connect_server(const ServerAddress& address, const ConnectOptions& options);

// What a signal that interrupts a wait for the server means.
enum class OnSignal {
  END_WAIT,  // the caller is to stop: the operation ends (only stop signals reach the thread)
  WAIT_ON,   // nothing: the operation waits again
};

// Sends sql and its NUL in full on the connection fd, continuing after short writes and after
// signals that interrupt a write. When the socket is full it waits for room, for at most
// timeout_ms in all from the first time it is full (-1: without limit); a signal that interrupts
// that wait ends the send ("cannot send: interrupted", kind interrupted, EINTR) or not, as
// on_signal says. Never raises SIGPIPE: a connection the server has closed fails with EPIPE.
// Fails with "cannot send: TEXT" and the system's error number (kind closed by the peer for EPIPE
// and ECONNRESET, else failed), or "the server stopped reading: no room for the statement for N
// ms" (kind timed out) when the time-out passes with the socket still full.
common::Status send_statement(int fd, const std::string& sql, int64_t timeout_ms,
                              OnSignal on_signal = OnSignal::END_WAIT);

// How a receive ended.
enum class ReceiveOutcome { REPLY, NOTHING_YET, CLOSED, FAILED };

// How long a receive waits.
enum class ReceiveWait {
  NONE,            // takes what is there; NOTHING_YET when nothing is
  UP_TO_TIME_OUT,  // at most the connection's receive time-out; NOTHING_YET when it passes or a
                   // signal interrupts the wait
  UNTIL_DATA,      // until something arrives, receiving again after a signal; a receive time-out
                   // set on the connection FAILS it (EAGAIN)
};

struct Receipt {
  ReceiveOutcome outcome = ReceiveOutcome::NOTHING_YET;
  size_t size = 0;  // REPLY: the bytes received, at the start of the buffer
  // FAILED: "receive failed: TEXT", of kind closed by the peer for ECONNRESET, timed out for the
  // connection's receive time-out (EAGAIN), else failed; CLOSED: "connection closed by the
  // server", kind closed by the peer; REPLY and NOTHING_YET: success.
  common::Status status;
  int error_number = 0;  // FAILED: the system's error number
};

// Receives once, at most capacity bytes into buffer, on the connection fd.
Receipt receive_into(int fd, char* buffer, size_t capacity, ReceiveWait wait);

// One reply: what one receive of at most RESPONSE_BUFFER_SIZE (client/dbclient.h) bytes gave.
struct Reply {
  ReceiveOutcome outcome = ReceiveOutcome::NOTHING_YET;
  std::string text;       // REPLY: every byte received, NULs included
  bool filled = false;    // REPLY: the receive filled the whole buffer, so the reply may be cut
  common::Status status;  // as Receipt's status; see also await_reply
};

// Receives once on fd, waiting as wait says.
Reply receive_reply(int fd, ReceiveWait wait);

// The one receive that answers the statement just sent on fd, awaited for at most limit_ms (< 0:
// without limit); NOTHING_YET when the limit passes (status "no reply within N ms", kind timed
// out) or stop is set (a signal then ends the wait; status "interrupted", kind interrupted).
Reply await_reply(int fd, int64_t limit_ms, StopFlag stop = nullptr);

// Bytes that arrived on fd while no statement of it is in flight, taken without waiting; "" when
// there are none. When the server has closed the connection or the receive fails, returns "" and
// sets ended, taking nothing, so that the next statement's send or receive meets that end.
std::string take_unexpected_bytes(int fd, bool& ended);

}  // namespace dbclient

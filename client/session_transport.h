#pragma once
// SessionTransport: the connections to the server as every driver of statements sees them: open
// one, send a statement, take or await its reply, watch several at once, close one, and the clock
// those waits are measured on. It is the seam between a driver and the sockets: conctest's run
// engine, the judge's replay, the blocked probe and tpcc's sessions all run on one, so each runs on
// the fake transport in tests (client/testing/fake_transport.h). Implementations: the poll
// transport (poll_transport.h, over connection.h, never ends the process), conctest's dbclient
// transport (the client library's calls, the default run) and the fake.
//
// exchange() below is the one "send a statement, await its reply within a limit, say what came
// back" of the tree; a driver that keeps several statements in flight at once (the step
// scheduler) uses send, receive and poll itself.
//
//   dbclient::PollTransport& transport = dbclient::PollTransport::instance();
//   common::Result<int> connection = transport.open(address, options);
//   if (!connection.ok()) return connection.status();
//   dbclient::Exchange answer = dbclient::exchange(transport, *connection, "select 1", 2000);
//   if (!answer.status.ok()) ... answer.status.is_timed_out() ...
//   transport.close(*connection);

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/connection.h"
#include "client/monotonic_clock.h"
#include "common/result.h"
#include "common/status.h"

namespace dbclient {

class SessionTransport {
 public:
  virtual ~SessionTransport() = default;

  // The clock every deadline of a driver on this transport is measured on.
  virtual const RunClock& clock() const = 0;

  // Opens a connection to address as connect_server (connection.h) does, with its options: the
  // connection's handle, or why there is none, by kind (failed, timed out, interrupted), with the
  // line "cannot connect to WHERE: ...".
  virtual common::Result<int> open(const ServerAddress& address, const ConnectOptions& options) = 0;

  // Sends sql (with its NUL) as send_statement does, waiting for room at most timeout_ms (-1:
  // without limit). Fails by kind: timed out ("the server stopped reading: no room for the
  // statement for N ms"), closed by the peer, interrupted, failed ("cannot send: TEXT").
  virtual common::Status send(int connection, const std::string& sql, int64_t timeout_ms) = 0;

  // One receive as receive_reply does; wait is NONE or UP_TO_TIME_OUT (the connection's receive
  // time-out, ConnectOptions::receive_timeout_ms).
  virtual Reply receive(int connection, ReceiveWait wait) = 0;

  // The reply to the statement just sent, awaited for at most limit_ms (< 0: without limit), as
  // await_reply does.
  virtual Reply await(int connection, int64_t limit_ms, StopFlag stop) = 0;

  // Bytes that came while no statement is in flight, as take_unexpected_bytes does.
  virtual std::string take_unexpected(int connection, bool& ended) = 0;

  // Waits up to timeout_us (< 0: without limit; a signal ends it early) until one of the count
  // connections has something to take, and sets ready[i] for each that has. Returns how many.
  virtual size_t poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) = 0;

  // Closes the connection; the handle is not used again.
  virtual void close(int connection) = 0;
};

// What one statement's exchange came to.
struct Exchange {
  // Success: reply.text is the answer (reply.filled: it filled the receive buffer and may be cut).
  // Otherwise why no answer came, by kind: the send's failure (sent false), or, once sent, timed
  // out ("no reply within N ms"), interrupted ("interrupted"), closed by the peer ("connection
  // closed by the server", or the receive's reset) or failed ("receive failed: TEXT").
  common::Status status;
  bool sent = false;  // the statement went out in full
  Reply reply;        // the receive's own account (its outcome tells a close from a failure)
};

// Sends sql on connection and awaits its reply for at most limit_ms (< 0: without limit); the
// send waits for room for at most limit_ms too. stop (null: nothing) ends the wait for the reply.
Exchange exchange(SessionTransport& transport, int connection, const std::string& sql,
                  int64_t limit_ms, StopFlag stop = nullptr);

}  // namespace dbclient

#pragma once
// SessionTransport: what the run engine (case_run.h, step_scheduler.h) needs of the connections
// to the server: open one, send a statement, take or await its reply, watch several at once, close
// one, and the clock those waits are measured on. Three implementations: the poll transport
// (poll_transport.h, never ends the process: the waiting run, the suite and the judge), the
// dbclient transport (dbclient_transport.h, the client library's calls that end the process on a
// failed connect or send: the default run) and a fake one for tests (fake_transport.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "conctest/monotonic_clock.h"
#include "conctest/server_link.h"

class SessionTransport {
 public:
  virtual ~SessionTransport() = default;

  // The clock every deadline of a run on this transport is measured on.
  virtual const RunClock& clock() const = 0;

  // Opens a connection to address as open_server_link (server_link.h) does: OPEN with its handle
  // in connection, else FAILED, TIMED_OUT or INTERRUPTED with the one-line reason in error.
  // receive_timeout_ms (> 0) bounds receive()'s waiting receive; connect_timeout_ms (-1: none)
  // bounds the attempt.
  virtual LinkOpen open(const ServerAddress& address, int64_t receive_timeout_ms,
                        int64_t connect_timeout_ms, StopFlag stop, int& connection,
                        std::string& error) = 0;

  // Sends sql (with its NUL) as send_statement does, waiting for room at most timeout_ms (-1:
  // without limit).
  virtual Sent send(int connection, const std::string& sql, int64_t timeout_ms,
                    std::string& error) = 0;

  // One receive as receive_reply does: without waiting, or with wait for at most the
  // connection's receive time-out.
  virtual ReceivedReply receive(int connection, bool wait) = 0;

  // The reply to the statement just sent, awaited for at most limit_ms (< 0: without limit), as
  // await_reply does.
  virtual ReceivedReply await(int connection, int64_t limit_ms, StopFlag stop) = 0;

  // Bytes that came while no statement is in flight, as take_unexpected_bytes does.
  virtual std::string take_unexpected(int connection, bool& ended) = 0;

  // Waits up to timeout_us (< 0: without limit; a signal ends it early) until one of the count
  // connections has something to take, and sets ready[i] for each that has. Returns how many.
  virtual size_t poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) = 0;

  // Closes the connection; the handle is not used again.
  virtual void close(int connection) = 0;
};

#pragma once
// Connections of the waiting run: opened without ending the process, with non-blocking sends and
// receives, so that one thread can poll every session's connection and a server that closes or
// stalls is reported instead of ending or holding the run. These are conctest's words for the
// client's connection (client/connection.h): the address, stop flag and outcomes are the client's
// own types, and the messages are conctest's.

#include <cstdint>
#include <string>

#include "client/connection.h"

// Where the server listens.
using ServerAddress = dbclient::ServerAddress;

// Set by the program's signal handler when the run is to stop (SIGINT, SIGTERM, SIGHUP); null
// where nothing interrupts the run.
using StopFlag = dbclient::StopFlag;
using dbclient::stop_requested;

// How open_server_link went: OPEN, FAILED, TIMED_OUT or INTERRUPTED.
using LinkOpen = dbclient::ConnectOutcome;

// Opens a connection to address (a Unix path of 108 bytes or more is refused, TCP goes to the
// host's first IPv4 address on the low 16 bits of the port). The connect does not block: a server
// that listens but accepts nothing (a full backlog) is tried again until it accepts, for at most
// connect_timeout_ms (-1: without limit), and stop ends the attempt. Sends and receives on the
// connection take flags that never block, except receive_reply's waiting receive, which returns
// after at most receive_timeout_ms when that is above 0 (and waits without limit otherwise).
// Returns OPEN with the descriptor in fd, or else the reason as one line in error: "conctest:
// cannot connect to WHERE: TEXT" (FAILED), "... the server accepted no connection within N ms"
// (TIMED_OUT), "... interrupted" (INTERRUPTED). Thread-safe.
LinkOpen open_server_link(const ServerAddress& address, int64_t receive_timeout_ms,
                          int64_t connect_timeout_ms, StopFlag stop, int& fd, std::string& error);

// How send_statement went: ALL, FAILED or STOPPED_READING.
using Sent = dbclient::SendOutcome;

// Sends sql and its NUL in full on the connection fd, waiting for room when the socket is full
// for at most timeout_ms in all from the first time it is full (-1: without limit). Never raises
// SIGPIPE. Returns ALL when everything went out; FAILED with the reason in error ("cannot send:
// TEXT"; "cannot send: interrupted" when a signal came while it waited for room); STOPPED_READING
// when the time-out passed with the socket still full ("the server stopped reading: no room for
// the statement for N ms").
Sent send_statement(int fd, const std::string& sql, int64_t timeout_ms, std::string& error);

// One reply: what one receive of at most RESPONSE_BUFFER_SIZE bytes gave.
struct ReceivedReply {
  enum Kind { REPLY, NOTHING_YET, CLOSED, FAILED };
  Kind kind = NOTHING_YET;
  std::string text;     // REPLY: every byte received, NULs included (the raw log cuts at the first)
  bool filled = false;  // REPLY: the receive filled the whole buffer, so the reply may be cut
  std::string error;    // FAILED: "receive failed: TEXT"
};

// Receives once on the connection fd: without waiting (NOTHING_YET when nothing is there), or,
// with wait, for at most the connection's receive time-out (NOTHING_YET when it passes, or when a
// signal interrupts it). The waiting receive is one system call where poll and a receive would be
// two.
ReceivedReply receive_reply(int fd, bool wait = false);

// Bytes that arrived on fd while no statement of it is in flight, taken without waiting; "" when
// there are none. When the server has closed the connection or the receive fails, returns "" and
// sets ended, taking nothing, so that the next statement's send or receive meets that end.
using dbclient::take_unexpected_bytes;

// The one receive that answers the statement just sent on fd, awaited for at most limit_ms (< 0:
// without limit); NOTHING_YET when the limit passes or stop is set (a signal then ends the wait).
ReceivedReply await_reply(int fd, int64_t limit_ms, StopFlag stop = nullptr);

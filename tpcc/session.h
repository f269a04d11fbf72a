#pragma once
// Session: one connection to the server as tpcc uses it: a statement sent, its reply received
// (blocking, through the transport's one exchange, which never ends the process), told apart as an
// error reply or read into rows. A server that closes or breaks the connection is reported, never
// ends the process.
//
// Every failure is a common::Status whose kind tells the two ends apart: REFUSED when the server
// answered and the connection still serves (an error reply, or rows of another width than asked
// for), any other kind when the connection is broken (closed, timed out, unreadable).

#include <string>
#include <vector>

#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "common/result.h"
#include "common/status.h"
#include "tpcc/reply_reader.h"

namespace tpcc {

// How long a server may leave a connection unaccepted (a full backlog) before the open fails.
constexpr int64_t CONNECT_TIMEOUT_MS = 10000;

// The number of columns "select A, f(B, C), D from ..." asks for (3 here: commas inside
// parentheses do not count); 0 when it cannot be told (no select list, or a '*').
size_t select_width(const std::string& sql);

class Session {
 public:
  // rules, reader and transport must outlive the session; every statement goes through the
  // transport's one exchange (client/session_transport.h).
  Session(const ReplyRules& rules, const ReplyReader& reader,
          dbclient::SessionTransport& transport = dbclient::PollTransport::instance())
      : rules_(rules), reader_(reader), transport_(transport) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects; fails with "cannot connect to WHERE: TEXT" (or "...: the server accepted no
  // connection within 10000 ms").
  common::Status open(const dbclient::ServerAddress& address);
  bool is_open() const { return fd_ >= 0; }

  // Sends sql and waits for its reply, at most the rules' reply time-out. An error reply is
  // REFUSED with its first line. Bytes found waiting before the send, which answer no statement
  // (the rest of a reply sent in two pieces, say), fail with "unexpected bytes from the server
  // after 'SQL': 'BYTES'", SQL the last statement sent; no reply within the time-out is TIMED_OUT
  // with "no reply within N ms to 'SQL'"; a close is CLOSED_BY_PEER with "the server closed the
  // connection"; a reply that fills the receive buffer fails with "a reply of more than the
  // protocol's 8,191 bytes"; "not connected" before open.
  common::Status execute(const std::string& sql);
  // The same for a query: the result's rows, each with as many fields as sql's select list names
  // (select_width), so that the caller never reads a field that is not there. A reply that the
  // reader cannot read fails (FAILED, the reader's line); a row of another width is REFUSED with
  // "a reply of N fields where M were asked for to 'SQL': 'REPLY'".
  common::Result<std::vector<Row>> query(const std::string& sql);

  // Appends every statement sent to log (nullptr: none); log must outlive the session's use.
  void set_log(std::vector<std::string>* log) { log_ = log; }

  // The reply to the last statement, as received.
  const std::string& reply() const { return reply_; }

 private:
  const ReplyRules& rules_;
  const ReplyReader& reader_;
  dbclient::SessionTransport& transport_;
  int fd_ = -1;
  std::vector<std::string>* log_ = nullptr;
  std::string last_sql_;
  std::string reply_;
};

}  // namespace tpcc

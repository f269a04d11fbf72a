#pragma once
// Session: one connection to the server as tpcc uses it: a statement sent, its reply received
// (blocking, through the transport's one exchange, which never ends the process), told apart as an
// error reply or read into rows. A server that closes or breaks the connection is reported, never
// ends the process.

#include <string>
#include <vector>

#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "common/status.h"
#include "tpcc/reply_reader.h"

namespace tpcc {

// How a statement ended.
enum class Outcome {
  DONE,         // a reply that is no error reply
  ERROR_REPLY,  // an error reply (text in Session::failure())
  BROKEN,       // the connection failed or the reply could not be read (text in failure())
};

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

  // Sends sql and waits for its reply, at most the rules' reply time-out. Bytes found waiting
  // before the send, which answer no statement (the rest of a reply sent in two pieces, say), make
  // the outcome BROKEN with "unexpected bytes from the server after 'SQL': 'BYTES'", SQL the last
  // statement sent; no reply within the time-out is BROKEN with "no reply within N ms to 'SQL'".
  Outcome execute(const std::string& sql);
  // The same for a query; on DONE, rows holds the result's rows, each with as many fields as
  // sql's select list names (select_width), so that the caller never reads a field that is not
  // there. A reply that the reader cannot read is BROKEN; a row of another width is ERROR_REPLY
  // with "a reply of N fields where M were asked for to 'SQL': 'REPLY'".
  Outcome query(const std::string& sql, std::vector<Row>& rows);

  // Appends every statement sent to log (nullptr: none); log must outlive the session's use.
  void set_log(std::vector<std::string>* log) { log_ = log; }

  // The last error reply (its first line) or the reason the connection broke.
  const std::string& failure() const { return failure_; }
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
  std::string failure_;
};

}  // namespace tpcc

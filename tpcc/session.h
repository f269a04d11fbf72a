#pragma once
// Session: one connection to the server as tpcc uses it: a statement sent, its reply received
// (blocking, through conctest's non-exiting server link), told apart as an error reply or read
// into rows. A server that closes or breaks the connection is reported, never ends the process.

#include <string>
#include <vector>

#include "common/status.h"
#include "conctest/server_link.h"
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

class Session {
 public:
  // rules and reader must outlive the session.
  Session(const ReplyRules& rules, const ReplyReader& reader) : rules_(rules), reader_(reader) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects; fails with "cannot connect to WHERE: TEXT" (or "...: the server accepted no
  // connection within 10000 ms").
  common::Status open(const conctest::ServerAddress& address);
  bool is_open() const { return fd_ >= 0; }

  // Sends sql and waits for its reply.
  Outcome execute(const std::string& sql);
  // The same for a query; on DONE, rows holds the result's rows. A reply that the reader cannot
  // read is BROKEN.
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
  int fd_ = -1;
  std::vector<std::string>* log_ = nullptr;
  std::string reply_;
  std::string failure_;
};

}  // namespace tpcc

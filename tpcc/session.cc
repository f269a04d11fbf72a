#include "tpcc/session.h"

#include "client/poll_transport.h"
#include "conctest/quoted_input.h"
#include "conctest/transcript_format.h"

namespace tpcc {

Session::~Session() {
  if (fd_ >= 0) transport_.close(fd_);
}

common::Status Session::open(const dbclient::ServerAddress& address) {
  dbclient::ConnectOptions options;
  options.timeout_ms = CONNECT_TIMEOUT_MS;
  common::Result<int> connection = transport_.open(address, options);
  if (!connection.ok()) return connection.status();
  fd_ = *connection;
  return common::Status();
}

Outcome Session::execute(const std::string& sql) {
  reply_.clear();
  if (fd_ < 0) {
    failure_ = "not connected";
    return Outcome::BROKEN;
  }
  bool ended = false;
  std::string stray = transport_.take_unexpected(fd_, ended);
  if (!stray.empty()) {
    failure_ = conctest::unexpected_bytes_text(conctest::quoted_input(last_sql_), stray);
    return Outcome::BROKEN;
  }
  if (log_ != nullptr) log_->push_back(sql);
  last_sql_ = sql;
  dbclient::Exchange answer = dbclient::exchange(transport_, fd_, sql, rules_.reply_timeout_ms);
  if (!answer.status.ok()) {
    if (!answer.sent) {
      failure_ = answer.status.message();
    } else if (answer.reply.outcome == dbclient::ReceiveOutcome::CLOSED) {
      failure_ = "the server closed the connection";
    } else if (answer.status.is_timed_out()) {
      failure_ = "no reply within " + std::to_string(rules_.reply_timeout_ms) + " ms to " +
                 conctest::quoted_input(sql);
    } else {
      failure_ = answer.status.message();
    }
    return Outcome::BROKEN;
  }
  dbclient::Reply& received = answer.reply;
  if (received.filled) {
    failure_ = "a reply of more than the protocol's 8,191 bytes";
    return Outcome::BROKEN;
  }
  reply_ = std::move(received.text);
  if (rules_.is_error(reply_)) {
    failure_ = reply_.substr(0, reply_.find('\n'));
    return Outcome::ERROR_REPLY;
  }
  return Outcome::DONE;
}

size_t select_width(const std::string& sql) {
  if (sql.rfind("select ", 0) != 0) return 0;
  size_t end = sql.find(" from ");
  if (end == std::string::npos) return 0;
  size_t width = 1;
  int depth = 0;
  for (size_t i = 7; i < end; ++i) {
    char c = sql[i];
    if (c == '*' && depth == 0) return 0;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) ++width;
  }
  return width;
}

Outcome Session::query(const std::string& sql, std::vector<Row>& rows) {
  Outcome outcome = execute(sql);
  if (outcome != Outcome::DONE) return outcome;
  common::Status read = reader_.read_rows(reply_, rows);
  if (!read.ok()) {
    failure_ = read.message();
    return Outcome::BROKEN;
  }
  size_t columns = select_width(sql);
  for (const Row& row : rows) {
    if (columns == 0 || row.size() == columns) continue;
    failure_ = "a reply of " + std::to_string(row.size()) + " field" +
               (row.size() == 1 ? "" : "s") + " where " + std::to_string(columns) +
               " were asked for to " + conctest::quoted_input(sql) + ": " +
               conctest::quoted_input(reply_);
    rows.clear();
    return Outcome::ERROR_REPLY;
  }
  return Outcome::DONE;
}

}  // namespace tpcc

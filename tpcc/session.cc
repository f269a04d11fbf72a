/*
 * Sends SQL statements over one connection and turns each reply into a status or rows. open() must
 * succeed first, since it sets the descriptor that execute() sends on. query() runs execute(),
 * then parses the stored reply and checks each row's width against the select list. The last
 * statement sent is kept to name the source of stray bytes.
 */
#include "tpcc/session.h"

#include "client/poll_transport.h"
#include "conctest/quoted_input.h"
#include "conctest/transcript_format.h"

namespace tpcc {

Session::~Session() {
  // The descriptor stays -1 until open() succeeds, so a session that never connected closes
  // nothing.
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

namespace {

// Why an exchange that did not succeed came to nothing, in the session's words, by the
// exchange's own kind.
common::Status broken(const dbclient::Exchange& answer, const std::string& sql,
                      int64_t reply_timeout_ms) {
  if (!answer.sent) return answer.status;
  if (answer.reply.outcome == dbclient::ReceiveOutcome::CLOSED) {
    return common::Status::closed_by_peer("the server closed the connection");
  }
  if (answer.status.is_timed_out()) {
    return common::Status::timed_out("no reply within " + std::to_string(reply_timeout_ms) +
                                     " ms to " + conctest::quoted_input(sql));
  }
  return answer.status;
}

}  // namespace

common::Status Session::execute(const std::string& sql) {
  // Cleared before any early return, so that after a failure reply() cannot show an earlier
  // statement's answer.
  reply_.clear();
  if (fd_ < 0) return common::Status::failure("not connected");
  bool ended = false;
  // Must come before the send: leftover bytes would otherwise be read as the answer to the new
  // statement. last_sql_ still names the previous statement here.
  std::string stray = transport_.take_unexpected(fd_, ended);
  if (!stray.empty()) {
    return common::Status::failure(
        conctest::unexpected_bytes_text(conctest::quoted_input(last_sql_), stray));
  }
  if (log_ != nullptr) log_->push_back(sql);
  last_sql_ = sql;
  dbclient::Exchange answer = dbclient::exchange(transport_, fd_, sql, rules_.reply_timeout_ms);
  if (!answer.status.ok()) return broken(answer, sql, rules_.reply_timeout_ms);
  dbclient::Reply& received = answer.reply;
  if (received.filled) {
    return common::Status::failure("a reply of more than the protocol's 8,191 bytes");
  }
  reply_ = std::move(received.text);
  // Without a newline, find gives npos and substr keeps the whole reply.
  if (rules_.is_error(reply_)) return common::Status::refused(reply_.substr(0, reply_.find('\n')));
  return common::Status();
}

size_t select_width(const std::string& sql) {
  if (sql.rfind("select ", 0) != 0) return 0;
  // The list ends at the first " from ", even one inside parentheses, and matching is
  // case-sensitive.
  size_t end = sql.find(" from ");
  if (end == std::string::npos) return 0;
  size_t width = 1;
  int depth = 0;
  for (size_t i = 7; i < end; ++i) {
    char c = sql[i];
    // A star inside parentheses is no wildcard: "select count(*), a from t" gives 2.
    if (c == '*' && depth == 0) return 0;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) ++width;
  }
  return width;
}

common::Result<std::vector<Row>> Session::query(const std::string& sql) {
  common::Status done = execute(sql);
  if (!done.ok()) return done;
  std::vector<Row> rows;
  common::Status read = reader_.read_rows(reply_, rows);
  // A reply that cannot be read is no answer to go on from: the connection counts as broken,
  // whatever the reader's kind.
  if (!read.ok()) return common::Status::failure(read.message());
  size_t columns = select_width(sql);
  for (const Row& row : rows) {
    // Width 0 means the select list could not be counted, so rows pass unchecked.
    if (columns == 0 || row.size() == columns) continue;
    return common::Status::refused(
        "a reply of " + std::to_string(row.size()) + " field" + (row.size() == 1 ? "" : "s") +
        " where " + std::to_string(columns) + " were asked for to " + conctest::quoted_input(sql) +
        ": " + conctest::quoted_input(reply_));
  }
  return rows;
}

}  // namespace tpcc

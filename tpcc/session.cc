/*
 * Sends statements over one socket and sorts every ending into an Outcome. query() runs through
 * execute() and only then has the reply read into rows, so both leave the reason for a bad ending
 * in failure_.
 */
#include "tpcc/session.h"

#include <unistd.h>

namespace tpcc {

Session::~Session() {
  if (fd_ >= 0) close(fd_);
}

common::Status Session::open(const conctest::ServerAddress& address) {
  dbclient::ConnectOptions options;
  options.timeout_ms = CONNECT_TIMEOUT_MS;
  dbclient::Connection connection = dbclient::connect_server(address, options);
  fd_ = connection.fd;
  if (fd_ >= 0) return common::Status();
  return common::Status::failure(connection.status.message());
}

Outcome Session::execute(const std::string& sql) {
  // Cleared first, so that a statement that gets no reply does not leave the previous one in
  // reply().
  reply_.clear();
  if (fd_ < 0) {
    failure_ = "not connected";
    return Outcome::BROKEN;
  }
  // Logged before sending, so a statement whose sending fails is in the log too.
  if (log_ != nullptr) log_->push_back(sql);
  if (conctest::send_statement(fd_, sql, -1, failure_) != conctest::Sent::ALL)
    return Outcome::BROKEN;
  conctest::ReceivedReply received = conctest::await_reply(fd_, -1);
  switch (received.kind) {
    case conctest::ReceivedReply::REPLY:
      break;
    case conctest::ReceivedReply::CLOSED:
      failure_ = "the server closed the connection";
      return Outcome::BROKEN;
    case conctest::ReceivedReply::FAILED:
      failure_ = received.error;
      return Outcome::BROKEN;
    case conctest::ReceivedReply::NOTHING_YET:
      failure_ = "no reply";
      return Outcome::BROKEN;
  }
  // Refused before it is stored, so a cut-off reply is not read as a whole result.
  if (received.filled) {
    failure_ = "a reply of more than the protocol's 8,191 bytes";
    return Outcome::BROKEN;
  }
  reply_ = std::move(received.text);
  if (rules_.is_error(reply_)) {
    // Without a newline find gives npos, and substr then takes the whole reply.
    failure_ = reply_.substr(0, reply_.find('\n'));
    return Outcome::ERROR_REPLY;
  }
  return Outcome::DONE;
}

Outcome Session::query(const std::string& sql, std::vector<Row>& rows) {
  Outcome outcome = execute(sql);
  if (outcome != Outcome::DONE) return outcome;
  common::Status read = reader_.read_rows(reply_, rows);
  if (!read.ok()) {
    failure_ = read.message();
    return Outcome::BROKEN;
  }
  return Outcome::DONE;
}

}  // namespace tpcc

/*
 * Replays sessions against a leased server and turns each reply, or the lack of one, into a result
 * for the caller. A reset builds the whole state, the sends then work on its connections, and
 * finish() takes it down again. A null server_ means that no server is held, and -1 in links_ or
 * final_link_ means that no connection is open there, so calls made out of turn or after a failure
 * can be told apart by these values alone.
 */
#include "judge/server_replay.h"

#include <utility>

#include "judge/reply_compare.h"

namespace judge {

namespace {

// A connection to address, without a receive time-out, given up after limit_ms; the failure's
// line starts "conctest: " as every connect error of the run's programs does.
common::Result<int> open_connection(dbclient::SessionTransport& transport,
                                    const dbclient::ServerAddress& address, int64_t limit_ms,
                                    dbclient::StopFlag stop) {
  dbclient::ConnectOptions options;
  options.timeout_ms = limit_ms;
  options.stop = stop;
  common::Result<int> connection = transport.open(address, options);
  if (connection.ok()) return connection;
  // The kind and error number are carried over, so a caller can still branch on the cause after
  // the text has changed.
  return common::Status::of_kind(connection.status().kind(),
                                 "conctest: " + connection.status().message(),
                                 connection.status().error_number());
}

}  // namespace

common::Status run_block_on_own_connection(dbclient::SessionTransport& transport,
                                           const dbclient::ServerAddress& address,
                                           const std::vector<std::string>& sqls, const char* what,
                                           int64_t limit_ms, dbclient::StopFlag stop,
                                           const std::vector<std::string>& error_prefixes) {
  common::Result<int> connection = open_connection(transport, address, limit_ms, stop);
  if (!connection.ok()) return connection.status();
  common::Status status;
  for (const std::string& sql : sqls) {
    dbclient::Exchange answer = dbclient::exchange(transport, *connection, sql, limit_ms, stop);
    if (!answer.status.ok()) {
      status = common::Status::of_kind(answer.status.kind(),
                                       std::string("the ") + what + " statement '" + sql +
                                           "' got no reply: " + answer.status.message());
      break;
    }
    const std::string& reply = answer.reply.text;
    if (is_error_reply(reply, error_prefixes)) {
      // Only the first line of the reply is quoted: "ERROR: no\nmore" gives "ERROR: no". Without a
      // newline find() returns npos and substr() takes the whole reply.
      status = common::Status::failure(std::string("the ") + what + " statement '" + sql +
                                       "' was refused: " + reply.substr(0, reply.find('\n')));
      break;
    }
  }
  // Both breaks lead here, so the connection is closed whether the block ran through or stopped
  // early.
  transport.close(*connection);
  return status;
}

common::Result<int> ServerReplay::open() {
  return open_connection(transport_, server_->address(), reply_limit_ms_, stop_);
}

common::Status ServerReplay::reset() {
  // This must come before the lease, which drops the old server: the teardown block still needs
  // that server's address.
  finish();
  common::Status leased = servers_.lease(server_);
  if (!leased.ok()) return leased;
  common::Status setup =
      run_block_on_own_connection(transport_, server_->address(), file_.setup_sqls, "setup",
                                  reply_limit_ms_, stop_, error_prefixes_);
  if (!setup.ok()) return setup;
  // Every slot is -1 before the first open, so a failure halfway leaves a state finish() can
  // clear. If the second of three opens fails, links_ holds one open connection and two -1, and
  // only the first is closed.
  links_.assign(file_.sessions.size(), -1);
  for (int& connection : links_) {
    common::Result<int> opened = open();
    if (!opened.ok()) return opened.status();
    connection = *opened;
  }
  return common::Status();
}

// The connection is taken by reference so that the -1 lands in links_ or final_link_ itself. A
// session that lost its connection then answers "no connection" until the next reset, while
// send_final() opens a new one on its next call.
common::Result<std::string> ServerReplay::exchange_on(int& connection, const std::string& sql) {
  dbclient::Exchange answer =
      dbclient::exchange(transport_, connection, sql, reply_limit_ms_, stop_);
  if (answer.status.ok()) return std::move(answer.reply.text);
  transport_.close(connection);
  connection = -1;
  return answer.status;
}

common::Result<std::string> ServerReplay::send(size_t session, const std::string& sql) {
  if (session >= links_.size() || links_[session] < 0) {
    return common::Status::failure("no connection");
  }
  return exchange_on(links_[session], sql);
}

common::Result<std::string> ServerReplay::send_final(const std::string& sql) {
  if (!server_) return common::Status::failure("no connection");
  if (final_link_ < 0) {
    common::Result<int> opened = open();
    if (!opened.ok()) return opened.status();
    final_link_ = *opened;
  }
  return exchange_on(final_link_, sql);
}

// Does nothing without a server, so reset() and the destructor can both call it. The connections
// go before the teardown block runs, and the server is released last because the block connects to
// its address.
void ServerReplay::finish() {
  if (!server_) return;
  for (int& connection : links_) {
    if (connection >= 0) transport_.close(connection);
    connection = -1;
  }
  if (final_link_ >= 0) transport_.close(final_link_);
  final_link_ = -1;
  if (!file_.teardown_sqls.empty()) {
    // A teardown that fails is not reported: the replay is over either way.
    (void)run_block_on_own_connection(transport_, server_->address(), file_.teardown_sqls,
                                      "teardown", reply_limit_ms_, stop_);
  }
  server_.reset();
}

}  // namespace judge

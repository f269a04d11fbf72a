#include "refserver/postgres/pg_session.h"

#include <libpq-fe.h>
#include <poll.h>

#include <string>

#include "refserver/loop/reply_format.h"
#include "refserver/loop/transaction_end.h"
#include "refserver/postgres/pg_conninfo.h"
#include "refserver/postgres/pg_statement_scan.h"

namespace refserver {
namespace {

// PostgreSQL's notices and warnings (for instance "there is no transaction in progress") are
// not part of any reply; libpq would print them on the server's standard error.
void ignore_notice(void*, const char*) {}

// The value of `keyword` among the options `conn` uses (from its string or the environment), ""
// when unset.
std::string option_value(PGconn* conn, std::string_view keyword) {
  std::string value;
  PQconninfoOption* options = PQconninfo(conn);
  for (const PQconninfoOption* option = options; option && option->keyword; ++option) {
    if (option->keyword == keyword && option->val != nullptr) value = option->val;
  }
  PQconninfoFree(options);
  return value;
}

}  // namespace

PgSession::PgSession(const std::string& conninfo, std::shared_ptr<PgCloser> closer)
    : closer_(std::move(closer)) {
  conn_ = PQconnectStart(conninfo.c_str());
  if (conn_ == nullptr) {
    state_ = State::BROKEN;
    broken_reply_ = format_error("out of memory for a PostgreSQL connection");
    return;
  }
  PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
  if (PQstatus(conn_) == CONNECTION_BAD) {
    break_connection();
    return;
  }
  std::optional<std::chrono::seconds> limit;
  const common::Status timeout =
      parse_connect_timeout(option_value(conn_, "connect_timeout"), limit);
  if (!timeout.ok()) {
    break_connection(timeout.message());
    return;
  }
  if (limit) {
    connect_limit_ = *limit;
    connect_deadline_ = std::chrono::steady_clock::now() + *limit;
  }
}

PgSession::~PgSession() {
  if (conn_ == nullptr) return;
  cancel();
  closer_->close(conn_);
}

void PgSession::cancel() {
  if (state_ != State::RUNNING || cancelled_) return;
  cancelled_ = true;
  // Copies what the request needs; sending it waits for the postmaster, so the closer does.
  closer_->cancel(PQgetCancel(conn_));
}

int PgSession::wait_fd() const {
  if (state_ != State::CONNECTING && state_ != State::RUNNING) return -1;
  return PQsocket(conn_);
}

std::optional<std::chrono::steady_clock::time_point> PgSession::wait_deadline() const {
  if (state_ != State::CONNECTING) return std::nullopt;
  return connect_deadline_;
}

short PgSession::wait_events() const {
  if (state_ == State::CONNECTING) return connect_wants_write_ ? POLLOUT : POLLIN;
  return flushing_ ? POLLIN | POLLOUT : POLLIN;
}

std::optional<std::string> PgSession::start(std::string_view sql) {
  if (state_ == State::BROKEN) return broken_reply_;
  if (has_several_pg_statements(sql)) return format_error(SEVERAL_STATEMENTS_MESSAGE);
  const std::string text(sql);  // libpq takes a NUL-terminated string
  if (PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 0) {
    return break_connection();
  }
  // Rows then come one result at a time, so a large result is formatted as it arrives.
  PQsetSingleRowMode(conn_);
  const int flushed = PQflush(conn_);
  if (flushed < 0) return break_connection();
  flushing_ = flushed == 1;
  reply_ = PgResultReply();
  rollback_asked_ = asks_for_rollback(sql);
  state_ = State::RUNNING;
  return std::nullopt;
}

std::optional<std::string> PgSession::resume() {
  if (state_ == State::CONNECTING) {
    resume_connecting();
    return std::nullopt;
  }
  if (state_ == State::RUNNING) return resume_running();
  return std::nullopt;
}

void PgSession::resume_connecting() {
  if (connect_deadline_ && std::chrono::steady_clock::now() >= *connect_deadline_) {
    break_connection("no connection to the PostgreSQL server within " +
                     std::to_string(connect_limit_.count()) + " s (connect_timeout)");
    return;
  }
  switch (PQconnectPoll(conn_)) {
    case PGRES_POLLING_OK:
      if (PQsetnonblocking(conn_, 1) != 0) {
        break_connection();
        return;
      }
      state_ = State::READY;
      break;
    case PGRES_POLLING_FAILED:
      break_connection();
      break;
    case PGRES_POLLING_READING:
      connect_wants_write_ = false;
      break;
    default:
      connect_wants_write_ = true;
      break;
  }
}

void PgSession::drop_notifications() {
  while (PGnotify* notification = PQnotifies(conn_)) PQfreemem(notification);
}

std::optional<std::string> PgSession::resume_running() {
  if (PQconsumeInput(conn_) == 0) return break_connection();
  std::optional<std::string> reply = collect_results();
  // The protocol has no place for them: libpq would keep them until the client leaves.
  drop_notifications();
  return reply;
}

std::optional<std::string> PgSession::collect_results() {
  if (flushing_) {
    const int flushed = PQflush(conn_);
    if (flushed < 0) return break_connection();
    flushing_ = flushed == 1;
  }
  for (;;) {
    if (copying_out_) {
      // The rows of a COPY to the client are dropped; their end is followed by the final result.
      char* data = nullptr;
      int got;
      while ((got = PQgetCopyData(conn_, &data, 1)) > 0) PQfreemem(data);
      if (got == 0) break;  // more to come
      if (got == -2) return break_connection();
      copying_out_ = false;
    }
    if (PQisBusy(conn_) != 0) break;
    PGresult* result = PQgetResult(conn_);
    if (result == nullptr) {
      state_ = State::READY;
      return reply_.finish();
    }
    // PostgreSQL answers every statement that was to end an aborted transaction otherwise
    // (`commit`, `end`, `commit and chain`, `prepare transaction`) with success and the command
    // tag ROLLBACK; the client is told, as on SQLite, that nothing was committed.
    if (!rollback_asked_ && PQresultStatus(result) == PGRES_COMMAND_OK &&
        std::string_view(PQcmdStatus(result)) == "ROLLBACK") {
      reply_.fail_with_reply(ABORTED_TRANSACTION_COMMIT);
    }
    const ExecStatusType status = PQresultStatus(result);
    reply_.add(result);
    PQclear(result);
    // COPY would wait for data the protocol cannot carry: end it, so that the statement fails.
    if (status == PGRES_COPY_IN) {
      if (PQputCopyEnd(conn_, "not supported") < 0) return break_connection();
      const int flushed = PQflush(conn_);
      if (flushed < 0) return break_connection();
      flushing_ = flushed == 1;
    }
    if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) copying_out_ = true;
  }
  if (PQstatus(conn_) == CONNECTION_BAD) return break_connection();
  return std::nullopt;
}

std::string PgSession::break_connection() {
  return break_connection(one_line(PQerrorMessage(conn_)));
}

std::string PgSession::break_connection(std::string_view message) {
  state_ = State::BROKEN;
  flushing_ = false;
  broken_reply_ = format_error(message);
  return broken_reply_;
}

}  // namespace refserver

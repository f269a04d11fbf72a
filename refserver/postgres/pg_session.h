// One client's session on PostgreSQL: its own libpq connection, opened without blocking when the
// client connects, each statement sent with libpq's asynchronous calls and answered once its
// results are in, so that a statement waiting on a lock holds up only its own client.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "refserver/loop/engine_session.h"
#include "refserver/postgres/pg_closer.h"
#include "refserver/postgres/pg_result_reply.h"

struct pg_conn;

namespace refserver {

class PgSession final : public EngineSession {
 public:
  // Starts connecting with the libpq connection string `conninfo`; the connection completes
  // through resume(), within the connect_timeout it sets (see pg_conninfo.h; libpq's
  // non-blocking connect keeps none itself). A connection that cannot be made in time leaves a
  // session that answers every statement with ERROR and libpq's message (or the time it was
  // given) on one line.
  // `closer` (shared by every session of the server) cancels and closes the connection when the
  // session ends, without blocking.
  PgSession(const std::string& conninfo, std::shared_ptr<PgCloser> closer);
  // Hands the connection to the closer, so that PostgreSQL rolls back an open transaction; a
  // statement in flight is cancelled first, so that it lets go of the locks it waits for or
  // holds. Returns at once, whether or not the PostgreSQL server answers.
  ~PgSession() override;
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  bool ready() const override { return state_ == State::READY || state_ == State::BROKEN; }

  // Refuses a text of several statements (see pg_statement_scan.h) without sending it; sends
  // anything else as one statement of the extended protocol, which PostgreSQL runs only when it
  // is a single statement, in single-row mode. A statement that is not a rollback and that
  // PostgreSQL answers with the command tag ROLLBACK (any ending of a transaction that an error
  // aborted, but a rollback) answers ABORTED_TRANSACTION_COMMIT (reply_format.h); every other
  // reply is PostgreSQL's own, in the reply format.
  std::optional<std::string> start(std::string_view sql) override;

  int wait_fd() const override;
  short wait_events() const override;
  // The end of the connect_timeout while connecting.
  std::optional<std::chrono::steady_clock::time_point> wait_deadline() const override;
  std::optional<std::string> resume() override;
  // Hands PostgreSQL's cancel request for the statement in flight to the closer; returns at once.
  void cancel() override;

 private:
  enum class State { CONNECTING, READY, RUNNING, BROKEN };

  void resume_connecting();
  // Takes in what PostgreSQL sent for the statement in flight; its reply once it has finished.
  std::optional<std::string> resume_running();
  // resume_running's part after the input has been read.
  std::optional<std::string> collect_results();
  // Frees the notifications (of a LISTEN) that libpq has collected from the input.
  void drop_notifications();
  // Gives up the connection after a failure: the statement in flight, if any, and every later
  // one answer ERROR with libpq's message.
  std::string break_connection();
  // The same with `message` as the reason.
  std::string break_connection(std::string_view message);

  pg_conn* conn_ = nullptr;
  std::shared_ptr<PgCloser> closer_;
  State state_ = State::CONNECTING;
  bool connect_wants_write_ = true;  // the last connection step asked to wait for writing
  std::optional<std::chrono::steady_clock::time_point> connect_deadline_;
  std::chrono::seconds connect_limit_{0};  // the connect_timeout, for the message
  bool flushing_ = false;                  // part of the statement still waits to be sent
  bool copying_out_ = false;               // PostgreSQL sends the rows of a COPY to the client
  bool rollback_asked_ = false;            // the statement in flight asks for a rollback
  bool cancelled_ = false;                 // cancel() has asked PostgreSQL to stop it
  std::string broken_reply_;               // the ERROR reply of a connection that failed
  PgResultReply reply_;                    // the reply of the statement in flight, as it comes
};

}  // namespace refserver

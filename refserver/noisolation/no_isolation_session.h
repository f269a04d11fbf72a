// Test-only: an engine session with no isolation at all, for tests of programs that must tell a
// server without isolation from one with it. Every statement runs at once, in autocommit, on the
// shared SQLite database; transaction-control statements are answered OK and do nothing, so a
// `rollback` undoes nothing and every write is seen by every other client at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"
#include "refserver/loop/engine_session.h"
#include "refserver/sqlite/sqlite_session.h"

namespace refserver {

// True for a statement that would start, end or mark a transaction: its first word (any case,
// after white space and SQL comments) is `begin`, `commit`, `end`, `rollback`, `abort`,
// `savepoint` or `release`, or it starts `start transaction` or `set transaction`.
bool is_transaction_control(std::string_view sql);

class NoIsolationSession final : public EngineSession {
 public:
  // Opens a SQLite session on the database file at `path` (see SqliteSession::open) into
  // `session`. Fails with the engine's message when it cannot be opened.
  static common::Status open(const std::string& path, std::unique_ptr<NoIsolationSession>& session);

  bool ready() const override { return true; }
  std::optional<std::string> start(std::string_view sql) override { return execute(sql); }

  // Answers a transaction-control statement OK_REPLY without running it; runs anything else on
  // the SQLite session, which is always in autocommit, and returns its reply.
  std::string execute(std::string_view sql);

 private:
  explicit NoIsolationSession(std::unique_ptr<SqliteSession> session)
      : session_(std::move(session)) {}

  std::unique_ptr<SqliteSession> session_;
};

}  // namespace refserver

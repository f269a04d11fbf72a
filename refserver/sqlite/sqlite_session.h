// The SQLite engine: one client's session, its own connection to the shared database file,
// running one statement at a time and turning each outcome into a reply (see reply_format.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/status.h"
#include "refserver/loop/engine_session.h"
#include "refserver/sqlite/database_file.h"

struct sqlite3;

namespace refserver {

// How many virtual-machine instructions one statement may run before it is stopped: a few
// seconds of work, enough to insert a million generated rows, so that a runaway query holds the
// single-threaded server (and a stop signal) only briefly.
constexpr std::uint64_t MAX_STATEMENT_INSTRUCTIONS = 100'000'000;

// How long one statement may run, whatever its instruction count: a statement of few but slow
// steps escapes the instruction budget. The clock is read every thousand instructions, which
// takes well under a second even with the slowest steps the value limit allows, so every
// statement ends within five seconds.
constexpr std::chrono::milliseconds MAX_STATEMENT_DURATION{4000};

// Longest string or blob a statement may make or store; a longer one fails with the engine's
// "string or blob too big". A reply shows far less, and one short statement such as
// `select randomblob(900000000)` could otherwise take gigabytes.
constexpr int MAX_VALUE_BYTES = 1 << 20;

class SqliteSession final : public EngineSession {
 public:
  // Opens a connection to the database file at `path` (WAL mode already set on it) with a busy
  // timeout of zero, and the descriptors it needs, into `session`. Fails with the engine's
  // message when the database cannot be opened; with a message that starts "the server is out
  // of file descriptors" when the process lacks descriptors for it.
  // A statement is stopped after `max_instructions` or `max_duration`, whichever comes first,
  // and at once when stop_requested() (stop_signal.h) becomes true. Its commits are kept with
  // `durability`.
  static common::Status open(const std::string& path, std::unique_ptr<SqliteSession>& session,
                             std::uint64_t max_instructions = MAX_STATEMENT_INSTRUCTIONS,
                             std::chrono::milliseconds max_duration = MAX_STATEMENT_DURATION,
                             Durability durability = Durability::FULL);

  ~SqliteSession() override;
  SqliteSession(const SqliteSession&) = delete;
  SqliteSession& operator=(const SqliteSession&) = delete;

  // The engine seam: every statement runs to its end within start().
  bool ready() const override { return true; }
  std::optional<std::string> start(std::string_view sql) override { return execute(sql); }

  // Runs one statement and returns its reply: rows, OK_REPLY, an ERROR line, or an ABORTED
  // line when the statement met another connection's lock and the transaction was rolled back.
  // It never waits for a lock, whatever busy timeout an earlier statement set.
  // A leading `abort` keyword (any case) is taken as `rollback`. A text holding more than one
  // statement is not run at all and answers an error; an empty text answers OK_REPLY.
  //
  // When a statement inside an explicit transaction fails and the transaction is rolled back
  // with it (an ABORTED reply, or an error the engine rolled back for), the transaction stays
  // aborted until the client ends it: every statement answers ABORTED_TRANSACTION_IGNORED and
  // is not run, except one that ends the transaction (transaction_end.h): a commit answers
  // ABORTED_TRANSACTION_COMMIT, a rollback OK_REPLY. Its later statements would otherwise run
  // in autocommit and commit one half of a transaction the client believes rolled back.
  std::string execute(std::string_view sql);

  // True while an explicit transaction is open on this session and not aborted.
  bool in_transaction() const;

  // True while the session's transaction is aborted and waits for the client to end it.
  bool transaction_aborted() const { return aborted_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Why the progress handler stopped the running statement.
  enum class StopReason { NONE, TOO_LONG, SERVER_STOPPING };

  SqliteSession(sqlite3* db, std::uint64_t max_instructions,
                std::chrono::milliseconds max_duration);

  static int on_progress(void* self);
  static int on_authorize(void* self, int action, const char* first, const char* second,
                          const char* database, const char* trigger);

  // Returns the reply to a statement that failed with `code`. A lock conflict first rolls the
  // open transaction back and answers ABORTED; other errors answer ERROR with the engine's
  // message, noting a transaction that the engine itself rolled back. A transaction rolled back
  // by a statement (`sql`, the client's text) that was not meant to end it becomes aborted;
  // only then is `sql` classified, so a statement that succeeds is never scanned for it.
  std::string failure_reply(int code, bool was_in_transaction, std::string_view sql);

  sqlite3* db_;
  std::uint64_t max_progress_calls_;
  std::chrono::milliseconds max_duration_;
  // Of the running statement:
  std::uint64_t progress_calls_ = 0;
  Clock::time_point deadline_;
  StopReason stop_reason_ = StopReason::NONE;
  bool aborted_ = false;
  bool preparing_ = false;  // a client's statement is being compiled
  std::string refusal_;     // why the authorizer refused the running statement, if it did
};

// Returns `sql` with a leading `abort` keyword replaced by `rollback`; any other text unchanged.
std::string rewrite_abort_synonym(std::string_view sql);

}  // namespace refserver

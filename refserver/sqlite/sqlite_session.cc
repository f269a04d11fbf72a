/*
 * Runs a client's SQL on its own SQLite connection and turns each outcome into a reply. Opening
 * tests the connection first; the constructor then installs two callbacks that receive the session
 * as their context. When a callback stops or refuses a statement, it leaves the reason in the
 * session, the engine call fails, and failure_reply() words the answer from that reason. execute()
 * therefore resets this state before it compiles anything. The aborted flag instead lasts from one
 * statement to the next, until the client ends its transaction.
 */
#include "refserver/sqlite/sqlite_session.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "refserver/loop/reply_format.h"
#include "refserver/loop/stop_signal.h"
#include "refserver/loop/transaction_end.h"
#include "refserver/sqlite/setup_guard.h"

namespace refserver {
namespace {

// The progress callback runs once per this many instructions.
constexpr int PROGRESS_PERIOD = 1000;

constexpr std::string_view OUT_OF_DESCRIPTORS = "the server is out of file descriptors";

// EMFILE is the limit of the process, ENFILE that of the whole system.
bool out_of_descriptors(int system_errno) {
  return system_errno == EMFILE || system_errno == ENFILE;
}

// The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xFF is 5, SQLITE_BUSY.
bool is_lock_conflict(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Why a statement met a lock, for the ABORTED reply.
std::string_view lock_conflict_reason(int code) {
  // Compared as a whole code and before the general answer, since its low byte is plain
  // SQLITE_BUSY.
  if (code == SQLITE_BUSY_SNAPSHOT) {
    return "another transaction committed a change after this transaction's snapshot was "
           "taken, so this one cannot write";
  }
  if ((code & 0xFF) == SQLITE_LOCKED) return "a table this statement needs is locked";
  return "another transaction holds a lock this statement needs";
}

// Owns a prepared statement for the length of one execute call.
class Statement {
 public:
  // Finalizing a null statement does nothing, so this also holds after a failed compile or an
  // empty text.
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string column_field(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return std::string(NULL_TEXT);
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt, column);
      const int size = sqlite3_column_bytes(stmt, column);
      return format_blob(std::string_view(static_cast<const char*>(data), size));
    }
    // Numbers arrive here too, and sqlite3_column_text converts them to text. The size is asked
    // for afterwards, so that it is the length of the converted text.
    default: {
      const unsigned char* text = sqlite3_column_text(stmt, column);
      const int size = sqlite3_column_bytes(stmt, column);
      if (text == nullptr) return std::string();
      return escape_field(std::string_view(reinterpret_cast<const char*>(text), size));
    }
  }
}

// Bytes from 0x80 up are parts of UTF-8 characters, which SQLite allows in identifiers.
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string rewrite_abort_synonym(std::string_view sql) {
  static constexpr std::string_view ABORT = "abort";
  std::size_t start = 0;
  while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
  // `start` never passes the end, so the subtraction cannot wrap around; a blank text leaves 0 and
  // returns here.
  if (sql.size() - start < ABORT.size()) return std::string(sql);
  for (std::size_t i = 0; i < ABORT.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(sql[start + i])) != ABORT[i]) {
      return std::string(sql);
    }
  }
  // The keyword must end here: "  Abort;" has start 2 and end 7 and becomes "  rollback;", while
  // "aborted" stays as it is.
  const std::size_t end = start + ABORT.size();
  if (end < sql.size() && is_word_char(sql[end])) return std::string(sql);
  std::string rewritten(sql.substr(0, start));
  rewritten += "rollback";
  rewritten += sql.substr(end);
  return rewritten;
}

common::Status SqliteSession::open(const std::string& path, std::unique_ptr<SqliteSession>& session,
                                   std::uint64_t max_instructions,
                                   std::chrono::milliseconds max_duration, Durability durability) {
  sqlite3* db = nullptr;
  // NOMUTEX drops the connection's own locking, so two threads must not use one session at the
  // same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // A first read opens the log and its index now, so that a session that lacks descriptors for
  // them fails here and not at some later statement. Any other failure of it is left to the
  // statements, which report it in their replies.
  if (rc == SQLITE_OK) {
    sqlite3_exec(db, durability_pragma(durability), nullptr, nullptr, nullptr);
    // A scratch database is deleted with its log when the server ends: copying the log into it
    // as the last session closes would be wasted.
    if (durability == Durability::NONE) {
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    const int read_rc =
        sqlite3_exec(db, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr);
    if (read_rc != SQLITE_OK && out_of_descriptors(sqlite3_system_errno(db))) rc = read_rc;
  }
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a connection, which has to be closed. The message is
    // copied first because it belongs to that connection.
    std::string error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db != nullptr && out_of_descriptors(sqlite3_system_errno(db))) {
      error = std::string(OUT_OF_DESCRIPTORS) + " (" + error + ")";
    }
    sqlite3_close_v2(db);
    return common::Status::failure(error);
  }
  // From here on result codes are extended ones, so comparisons with a primary code mask the low
  // byte. Without this a stale snapshot would look like any other busy lock.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MAX_VALUE_BYTES);
  // The callbacks are installed only now, so the statements run above count against no limit and
  // pass no authorizer.
  session.reset(new SqliteSession(db, max_instructions, max_duration));
  return common::Status();
}

SqliteSession::SqliteSession(sqlite3* db, std::uint64_t max_instructions,
                             std::chrono::milliseconds max_duration)
    : db_(db),
      max_progress_calls_(max_instructions / PROGRESS_PERIOD),
      max_duration_(max_duration) {
  // The engine keeps `this` for both callbacks, so the session must stay at one address while the
  // connection is open. The default budget of 100,000,000 instructions allows 100,000 calls; the
  // next one stops the statement.
  sqlite3_progress_handler(db_, PROGRESS_PERIOD, &SqliteSession::on_progress, this);
  sqlite3_set_authorizer(db_, &SqliteSession::on_authorize, this);
}

SqliteSession::~SqliteSession() { sqlite3_close_v2(db_); }

// Autocommit is off from BEGIN until the transaction ends, including an end the engine brings
// about itself.
bool SqliteSession::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// A nonzero return makes the engine give up the statement with SQLITE_INTERRUPT; the reason stored
// first tells failure_reply() which of the two causes it was.
int SqliteSession::on_progress(void* self) {
  auto* session = static_cast<SqliteSession*>(self);
  if (stop_requested()) {
    session->stop_reason_ = StopReason::SERVER_STOPPING;
    return 1;
  }
  if (++session->progress_calls_ > session->max_progress_calls_ ||
      Clock::now() >= session->deadline_) {
    session->stop_reason_ = StopReason::TOO_LONG;
    return 1;
  }
  return 0;
}

int SqliteSession::on_authorize(void* self, int action, const char* first, const char* second,
                                const char*, const char*) {
  auto* session = static_cast<SqliteSession*>(self);
  std::string refusal = setup_refusal(action, first, second, session->preparing_);
  if (refusal.empty()) return SQLITE_OK;
  // Kept because the engine's own message for a denied request does not say why.
  session->refusal_ = std::move(refusal);
  return SQLITE_DENY;
}

std::string SqliteSession::failure_reply(int code, bool was_in_transaction, std::string_view sql) {
  // Copied before anything else runs on the connection, as the ROLLBACK below would replace it.
  std::string message = sqlite3_errmsg(db_);
  if ((code & 0xFF) == SQLITE_AUTH && !refusal_.empty()) {
    message = "not allowed on this server: " + refusal_;
  }
  if (is_lock_conflict(code)) {
    std::string explanation = "transaction rolled back: ";
    explanation += lock_conflict_reason(code);
    explanation += " (" + message + ")";
    if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // A COMMIT that meets a lock is rolled back too, but the client meant to end the transaction,
    // so nothing is left for it to end and the session does not become aborted.
    aborted_ = was_in_transaction && transaction_end_of(sql) == TransactionEnd::NONE;
    return format_aborted(explanation);
  }
  if ((code & 0xFF) == SQLITE_INTERRUPT) {
    const char* why = stop_reason_ == StopReason::SERVER_STOPPING
                          ? "the server is stopping"
                          : "it ran longer than the server allows";
    message = std::string("statement stopped: ") + why + " (" + message + ")";
  }
  if ((code & 0xFF) == SQLITE_CANTOPEN && out_of_descriptors(sqlite3_system_errno(db_))) {
    message = std::string(OUT_OF_DESCRIPTORS) + " (" + message + ")";
  }
  // A transaction that was open before the statement and is gone now was rolled back by the
  // engine.
  if (was_in_transaction && !in_transaction()) {
    message += " (transaction rolled back)";
    aborted_ = transaction_end_of(sql) == TransactionEnd::NONE;
  }
  return format_error(message);
}

std::string SqliteSession::execute(std::string_view sql) {
  progress_calls_ = 0;
  deadline_ = Clock::now() + max_duration_;
  stop_reason_ = StopReason::NONE;
  refusal_.clear();
  // A `pragma busy_timeout` from the client would make the one thread sleep on a lock that no
  // one can release meanwhile, holding up every client; each statement starts without waiting.
  sqlite3_busy_timeout(db_, 0);
  if (aborted_) {
    const TransactionEnd end = transaction_end_of(sql);
    if (end == TransactionEnd::NONE) return std::string(ABORTED_TRANSACTION_IGNORED);
    aborted_ = false;  // the engine rolled the transaction back when it was aborted
    return std::string(end == TransactionEnd::COMMIT ? ABORTED_TRANSACTION_COMMIT : OK_REPLY);
  }
  // `tail` will point into this string, so it must outlive both compiles.
  const std::string text = rewrite_abort_synonym(sql);
  const bool was_in_transaction = in_transaction();

  Statement statement;
  const char* tail = nullptr;
  // The authorizer runs inside the compile and reads this flag to tell an ATTACH the client wrote
  // from one VACUUM makes while running.
  preparing_ = true;
  int rc =
      sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), statement.out(), &tail);
  preparing_ = false;
  if (rc != SQLITE_OK) return failure_reply(rc, was_in_transaction, sql);
  if (statement.get() == nullptr) return std::string(OK_REPLY);  // only space or comments

  // Anything but space and comments after the first statement makes the request ambiguous.
  const std::size_t used = static_cast<std::size_t>(tail - text.data());
  // "select 1; select 2" has used 9 of 18 bytes; the rest compiles to a statement, so the request
  // is refused before the first one has run. A rest of only comments compiles to null and passes.
  // A rest that fails to compile is refused as well, for example an insert into a table the first
  // statement would have created.
  if (used < text.size()) {
    Statement rest;
    preparing_ = true;
    const int rest_rc =
        sqlite3_prepare_v2(db_, tail, static_cast<int>(text.size() - used), rest.out(), nullptr);
    preparing_ = false;
    if (rest_rc != SQLITE_OK || rest.get() != nullptr) {
      return format_error(SEVERAL_STATEMENTS_MESSAGE);
    }
  }

  sqlite3_stmt* stmt = statement.get();
  const int columns = sqlite3_column_count(stmt);
  ResultReply result;
  // The header is set before the first step, so a query without rows still reports its columns.
  if (columns > 0) {
    result.set_header_of(columns, [stmt](int i) {
      const char* name = sqlite3_column_name(stmt, i);
      return std::string_view(name != nullptr ? name : "");
    });
  }
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (columns == 0) continue;
    result.add_row_of(columns, [stmt](int i) { return column_field(stmt, i); });
  }
  // Rows gathered before a failure are dropped with `result`; the client gets only the error or
  // abort line.
  if (rc != SQLITE_DONE) {
    sqlite3_reset(stmt);  // the statement must be idle before a rollback
    return failure_reply(rc, was_in_transaction, sql);
  }
  return columns > 0 ? result.finish() : std::string(OK_REPLY);
}

}  // namespace refserver

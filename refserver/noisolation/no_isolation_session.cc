/*
 * Sorts statements by their first words: transaction control gets a fixed OK reply and does not
 * reach SQLite, while the rest goes to the wrapped SqliteSession, whose reply is returned
 * unchanged.
 */
#include "refserver/noisolation/no_isolation_session.h"

#include <array>

#include "refserver/loop/reply_format.h"
#include "refserver/loop/sql_words.h"

namespace refserver {

bool is_transaction_control(std::string_view sql) {
  static constexpr std::array<std::string_view, 7> ALONE = {
      "begin", "commit", "end", "rollback", "abort", "savepoint", "release"};
  WordScanner words(sql);
  const std::string first = words.next();
  for (std::string_view word : ALONE) {
    if (first == word) return true;
  }
  // The second word is read only after `start` or `set`, so `set x = 1` yields `x` and is run as
  // an ordinary statement.
  return (first == "start" || first == "set") && words.next() == "transaction";
}

common::Status NoIsolationSession::open(const std::string& path,
                                        std::unique_ptr<NoIsolationSession>& session) {
  std::unique_ptr<SqliteSession> sqlite;
  common::Status opened = SqliteSession::open(path, sqlite);
  if (opened.ok()) session.reset(new NoIsolationSession(std::move(sqlite)));
  return opened;
}

std::string NoIsolationSession::execute(std::string_view sql) {
  if (is_transaction_control(sql)) return std::string(OK_REPLY);
  return session_->execute(sql);
}

}  // namespace refserver

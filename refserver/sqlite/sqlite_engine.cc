/*
 * Binds a database path and durability into a factory that opens a separate SqliteSession on each
 * call, with the default statement limits.
 */
#include "refserver/sqlite/sqlite_engine.h"

#include <memory>
#include <utility>

#include "refserver/sqlite/sqlite_session.h"

namespace refserver {

SessionFactory sqlite_session_factory(std::string database_path, Durability durability) {
  return [path = std::move(database_path),
          durability](std::unique_ptr<EngineSession>& session) -> common::Status {
    std::unique_ptr<SqliteSession> opened;
    common::Status status = SqliteSession::open(path, opened, MAX_STATEMENT_INSTRUCTIONS,
                                                MAX_STATEMENT_DURATION, durability);
    // The base-class pointer cannot be passed to open() directly, hence the move; after a failure
    // it is null.
    session = std::move(opened);
    return status;
  };
}

}  // namespace refserver

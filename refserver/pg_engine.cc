/*
 * Returns a factory that owns the connection string, so it can outlive the caller's; its string
 * argument stays untouched.
 */
#include "refserver/pg_engine.h"

#include "refserver/pg_session.h"

namespace refserver {

SessionFactory pg_session_factory(std::string conninfo) {
  return [conninfo = std::move(conninfo)](std::string&) -> std::unique_ptr<EngineSession> {
    return std::make_unique<PgSession>(conninfo);
  };
}

}  // namespace refserver

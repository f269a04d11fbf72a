#include "refserver/postgres/pg_engine.h"

#include "refserver/postgres/libpq_on_demand.h"
#include "refserver/postgres/pg_session.h"

namespace refserver {

SessionFactory pg_session_factory(std::string conninfo) {
  // One closer for all the sessions, made when the server is; it outlives them all.
  return [conninfo = std::move(conninfo), closer = std::make_shared<PgCloser>()](
             std::unique_ptr<EngineSession>& session) -> common::Status {
    const common::Status loaded = load_libpq();
    if (!loaded.ok()) return loaded;
    session = std::make_unique<PgSession>(conninfo, closer);
    return common::Status();
  };
}

}  // namespace refserver

#include "refserver/pg_engine.h"

#include <libpq-fe.h>

#include "refserver/pg_result_reply.h"
#include "refserver/pg_session.h"

namespace refserver {

bool check_pg_conninfo(const std::string& conninfo, std::string& error) {
  char* message = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &message);
  if (parsed != nullptr) {
    PQconninfoFree(parsed);
    return true;
  }
  error = message != nullptr ? one_line(message) : "out of memory";
  PQfreemem(message);
  return false;
}

SessionFactory pg_session_factory(std::string conninfo) {
  return [conninfo = std::move(conninfo)](std::string&) -> std::unique_ptr<EngineSession> {
    return std::make_unique<PgSession>(conninfo);
  };
}

}  // namespace refserver

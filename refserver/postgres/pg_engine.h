// The PostgreSQL engine as the program starts it: the factory of each client's session, and
// (from pg_conninfo.h) the check of the connection string before it. Built only where libpq was
// found (REFSERVER_WITH_POSTGRES).
#pragma once

#include <string>

#include "refserver/loop/server.h"
#include "refserver/postgres/pg_conninfo.h"  // check_pg_conninfo, used with the factory

namespace refserver {

// Makes a PgSession on `conninfo` for every client. It fails only when libpq cannot be loaded
// (load_libpq's line); a connection that cannot be opened answers each statement of its client with
// an error.
SessionFactory pg_session_factory(std::string conninfo);

}  // namespace refserver

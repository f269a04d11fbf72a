// The PostgreSQL engine as the program starts it: a check of the connection string, and the
// factory of each client's session. Built only where libpq was found (REFSERVER_WITH_POSTGRES).
#pragma once

#include <string>

#include "refserver/server.h"

namespace refserver {

// True when `conninfo` is a connection string libpq can parse; otherwise false with libpq's
// message in `error` (one line). Connecting is left to each client's session.
bool check_pg_conninfo(const std::string& conninfo, std::string& error);

// Makes a PgSession on `conninfo` for every client; it never fails (a connection that cannot
// be opened answers each statement of its client with an error).
SessionFactory pg_session_factory(std::string conninfo);

}  // namespace refserver

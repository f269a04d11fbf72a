// The SQLite engine as a program starts it: the factory of each client's session on one
// database file.
#pragma once

#include <string>

#include "refserver/loop/server.h"
#include "refserver/sqlite/database_file.h"

namespace refserver {

// Makes a SqliteSession on the database file at `database_path` (prepared with
// prepare_database) for every client, its commits kept with `durability`. A session that cannot
// be opened fails with the engine's message.
SessionFactory sqlite_session_factory(std::string database_path,
                                      Durability durability = Durability::FULL);

}  // namespace refserver

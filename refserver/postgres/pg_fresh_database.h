// refserver --postgres CONNINFO --fresh-database: a database of its own on the PostgreSQL server,
// created with a unique name when the server starts and dropped when it stops, so that servers
// started side by side on one PostgreSQL server never share tables. Built only where libpq was
// found (REFSERVER_WITH_POSTGRES).
#pragma once

#include <string>

#include "common/status.h"

struct pg_conn;

namespace refserver {

class PgFreshDatabase {
 public:
  PgFreshDatabase() = default;
  // Drops the database if create() made it (see drop()).
  ~PgFreshDatabase();
  PgFreshDatabase(const PgFreshDatabase&) = delete;
  PgFreshDatabase& operator=(const PgFreshDatabase&) = delete;

  // Connects with `conninfo` (a connection string or URI libpq accepts) and creates a database
  // named refserver_PID_RANDOM, owned by the user conninfo connects as. That connection stays
  // open, to drop the database at the end. Fails with one line (libpq's or PostgreSQL's message)
  // when it cannot connect or create.
  common::Status create(const std::string& conninfo);

  // The new database's name, once created.
  const std::string& name() const { return name_; }

  // `conninfo` of create() with its dbname replaced by the new database, as a keyword=value
  // connection string, for every client's connection.
  const std::string& client_conninfo() const { return client_conninfo_; }

  // Drops the database, ending any connection to it still open (DROP DATABASE ... WITH (FORCE)),
  // and closes the connection create() opened. Fails with PostgreSQL's message when the drop
  // fails; the database is then left on the server. Does nothing after a drop or without create.
  common::Status drop();

 private:
  pg_conn* admin_ = nullptr;  // the connection of create(), kept for the drop
  std::string name_;
  std::string client_conninfo_;
};

}  // namespace refserver

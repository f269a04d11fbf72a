#include "refserver/postgres/pg_fresh_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "refserver/postgres/libpq_on_demand.h"
#include "refserver/postgres/pg_result_reply.h"

namespace refserver {
namespace {

// A value quoted for a keyword=value connection string: in single quotes, with \ and ' escaped.
std::string quoted_value(const char* value) {
  std::string quoted = "'";
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '\'') quoted += '\\';
    quoted += *c;
  }
  return quoted + "'";
}

// "refserver_PID_" and 16 random hexadecimal digits: lower case, so it needs no quoting, and
// within PostgreSQL's 63 bytes.
std::string unique_database_name() {
  std::random_device device;
  char name[64];
  std::snprintf(name, sizeof name, "refserver_%ld_%08x%08x", static_cast<long>(getpid()),
                static_cast<unsigned>(device()), static_cast<unsigned>(device()));
  return name;
}

// Runs a statement that returns no rows; fails with PostgreSQL's message.
common::Status run_command(PGconn* conn, const std::string& sql) {
  PGresult* result = PQexec(conn, sql.c_str());
  common::Status ran;
  if (PQresultStatus(result) != PGRES_COMMAND_OK) {
    ran = common::Status::failure(one_line(PQresultErrorMessage(result)));
  }
  PQclear(result);
  return ran;
}

}  // namespace

PgFreshDatabase::~PgFreshDatabase() { (void)drop(); }

common::Status PgFreshDatabase::create(const std::string& conninfo) {
  const common::Status loaded = load_libpq();
  if (!loaded.ok()) return loaded;
  char* parse_error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parse_error);
  if (options == nullptr) {
    const std::string error = parse_error != nullptr ? one_line(parse_error) : "out of memory";
    PQfreemem(parse_error);
    return common::Status::failure(error);
  }
  admin_ = PQconnectdb(conninfo.c_str());
  if (PQstatus(admin_) != CONNECTION_OK) {
    const common::Status failed = common::Status::failure(one_line(PQerrorMessage(admin_)));
    PQconninfoFree(options);
    PQfinish(admin_);
    admin_ = nullptr;
    return failed;
  }
  std::string name = unique_database_name();
  const common::Status created = run_command(admin_, "create database " + name);
  if (!created.ok()) {
    PQconninfoFree(options);
    PQfinish(admin_);
    admin_ = nullptr;
    return created;
  }
  name_ = name;
  // Every option the caller gave, but the database.
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr || std::string(option->keyword) == "dbname") continue;
    client_conninfo_ += std::string(option->keyword) + "=" + quoted_value(option->val) + " ";
  }
  client_conninfo_ += "dbname=" + name_;
  PQconninfoFree(options);
  return common::Status();
}

common::Status PgFreshDatabase::drop() {
  if (admin_ == nullptr) return common::Status();
  const std::string sql = "drop database if exists " + name_ + " with (force)";
  common::Status dropped = run_command(admin_, sql);
  if (!dropped.ok() && PQstatus(admin_) == CONNECTION_BAD) {
    // The connection was lost during the run (a restart of PostgreSQL, say): connect again.
    PQreset(admin_);
    dropped = run_command(admin_, sql);
  }
  PQfinish(admin_);
  admin_ = nullptr;
  return dropped;
}

}  // namespace refserver

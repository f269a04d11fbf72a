#include "refserver/pg_fresh_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "refserver/pg_result_reply.h"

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

// Runs a statement that returns no rows; false with PostgreSQL's message in error.
bool run_command(PGconn* conn, const std::string& sql, std::string& error) {
  PGresult* result = PQexec(conn, sql.c_str());
  bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) error = one_line(PQresultErrorMessage(result));
  PQclear(result);
  return ok;
}

}  // namespace

PgFreshDatabase::~PgFreshDatabase() {
  std::string ignored;
  drop(ignored);
}

bool PgFreshDatabase::create(const std::string& conninfo, std::string& error) {
  char* parse_error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parse_error);
  if (options == nullptr) {
    error = parse_error != nullptr ? one_line(parse_error) : "out of memory";
    PQfreemem(parse_error);
    return false;
  }
  admin_ = PQconnectdb(conninfo.c_str());
  if (PQstatus(admin_) != CONNECTION_OK) {
    error = one_line(PQerrorMessage(admin_));
    PQconninfoFree(options);
    PQfinish(admin_);
    admin_ = nullptr;
    return false;
  }
  std::string name = unique_database_name();
  if (!run_command(admin_, "create database " + name, error)) {
    PQconninfoFree(options);
    PQfinish(admin_);
    admin_ = nullptr;
    return false;
  }
  name_ = name;
  // Every option the caller gave, but the database.
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr || std::string(option->keyword) == "dbname") continue;
    client_conninfo_ += std::string(option->keyword) + "=" + quoted_value(option->val) + " ";
  }
  client_conninfo_ += "dbname=" + name_;
  PQconninfoFree(options);
  return true;
}

bool PgFreshDatabase::drop(std::string& error) {
  if (admin_ == nullptr) return true;
  const std::string sql = "drop database if exists " + name_ + " with (force)";
  bool dropped = run_command(admin_, sql, error);
  if (!dropped && PQstatus(admin_) == CONNECTION_BAD) {
    // The connection was lost during the run (a restart of PostgreSQL, say): connect again.
    PQreset(admin_);
    dropped = run_command(admin_, sql, error);
  }
  PQfinish(admin_);
  admin_ = nullptr;
  return dropped;
}

}  // namespace refserver

#include "crash/testing/forget_old.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace crash_testing {

namespace {

// The tables whose rows the fault forgets; a database without them (the first start) is left as
// it is.
constexpr const char* TABLES[] = {"conctest_log", "conctest_group"};
// The fault's own table: the highest id at the previous start, committed with the deletes so
// that it is as durable as they are.
const std::string MARK_TABLE = "fault_forget_mark";

common::Status exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "failed";
    sqlite3_free(error);
    return common::Status::failure(sql + ": " + message);
  }
  return common::Status();
}

// The integer the query's first row holds, 0 when it has none (or null).
int64_t single_integer(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int64_t value = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

bool has_table(sqlite3* db, const char* table) {
  return single_integer(db, std::string("select count(*) from sqlite_master where type = "
                                        "'table' and name = '") +
                                table + "'") > 0;
}

// Deletes the old rows and moves the mark on, inside the open transaction.
common::Status forget(sqlite3* db) {
  common::Status status = exec(db, "create table if not exists " + MARK_TABLE + " (mark integer)");
  if (!status.ok()) return status;
  const int64_t mark = single_integer(db, "select max(mark) from " + MARK_TABLE);
  int64_t highest = 0;
  for (const char* table : TABLES) {
    if (!has_table(db, table)) continue;
    if (mark > 0) {
      status = exec(db, std::string("delete from ") + table +
                            " where id <= " + std::to_string(mark) + " and id % 5 = 0");
      if (!status.ok()) return status;
    }
    highest = std::max(highest, single_integer(db, std::string("select max(id) from ") + table));
  }
  status = exec(db, "delete from " + MARK_TABLE);
  if (!status.ok()) return status;
  return exec(db, "insert into " + MARK_TABLE + " values (" + std::to_string(highest) + ")");
}

}  // namespace

common::Status forget_old_rows(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return common::Status::failure("cannot open " + path);
  }
  common::Status status = exec(db, "begin");
  if (status.ok()) status = forget(db);
  if (status.ok()) {
    status = exec(db, "commit");
  } else {
    (void)exec(db, "rollback");
  }
  sqlite3_close_v2(db);
  return status;
}

}  // namespace crash_testing

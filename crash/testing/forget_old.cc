#include "crash/testing/forget_old.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "common/whole_file.h"

namespace crash_testing {

namespace {

// The tables whose rows the fault forgets; a database without them (the first start) is left as
// it is.
constexpr const char* TABLES[] = {"conctest_log", "conctest_group"};

common::Status exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "failed";
    sqlite3_free(error);
    return common::Status::failure(sql + ": " + message);
  }
  return common::Status();
}

// The highest id of table, 0 when it is empty or absent.
int64_t highest_id(sqlite3* db, const char* table) {
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("select max(id) from ") + table;
  int64_t highest = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    highest = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return highest;
}

bool has_table(sqlite3* db, const char* table) {
  sqlite3_stmt* statement = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "select 1 from sqlite_master where type = 'table' and name = ?", -1,
                         &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    found = sqlite3_step(statement) == SQLITE_ROW;
  }
  sqlite3_finalize(statement);
  return found;
}

}  // namespace

common::Status forget_old_rows(const std::string& path) {
  const std::string mark_path = path + ".forget-mark";
  std::string mark_text;
  bool found = false;
  common::Status read = common::read_whole_file(mark_path, mark_text, found);
  if (!read.ok()) return read;
  int64_t mark = 0;
  if (found) std::from_chars(mark_text.data(), mark_text.data() + mark_text.size(), mark);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(db);
    return common::Status::failure("cannot open " + path);
  }
  common::Status status;
  int64_t highest = 0;
  for (const char* table : TABLES) {
    if (!has_table(db, table)) continue;
    if (mark > 0 && status.ok()) {
      status = exec(db, std::string("delete from ") + table +
                            " where id <= " + std::to_string(mark) + " and id % 5 = 0");
    }
    highest = std::max(highest, highest_id(db, table));
  }
  sqlite3_close_v2(db);
  if (!status.ok()) return status;
  return common::write_whole_file(mark_path, std::to_string(highest));
}

}  // namespace crash_testing

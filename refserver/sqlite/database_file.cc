#include "refserver/sqlite/database_file.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/error_text.h"

namespace refserver {

using common::Status;

Status ScratchDirectory::create() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  pattern += "/refserver-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    return Status::failure(
        common::system_error("cannot create a temporary directory from " + pattern));
  }
  path_ = buffer.data();
  return Status();
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  // The engine keeps only plain files here (the database, its WAL and shared-memory index).
  if (DIR* dir = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      unlink((path_ + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(path_.c_str());
}

std::string ScratchDirectory::database_path() const {
  return path_.empty() ? std::string() : path_ + "/refserver.db";
}

const char* durability_pragma(Durability durability) {
  return durability == Durability::FULL ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF";
}

Status prepare_database(const std::string& path, Durability durability) {
  // Only takes effect before the engine's first use in the process, which this is in the
  // server; the engine refuses it later and keeps its setting.
  sqlite3_config(SQLITE_CONFIG_URI, 0);
  // The engine would open a device or a pipe as it opens a file, and create its journal beside
  // it: `/dev/null` would leave `/dev/null-journal` behind.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return Status::failure("cannot use database " + path + ": it exists and is not a regular file");
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const Status failed =
        Status::failure("cannot open database " + path + ": " +
                        (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    return failed;
  }
  sqlite3_exec(db, durability_pragma(durability), nullptr, nullptr, nullptr);
  // Turning a new database to WAL mode writes its header through a rollback journal; a scratch
  // database keeps that journal in memory rather than creating and deleting a file for it.
  if (durability == Durability::NONE) {
    sqlite3_exec(db, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
  }
  std::string mode;
  rc = sqlite3_exec(
      db, "PRAGMA journal_mode=WAL",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
        return 0;
      },
      &mode, nullptr);
  Status prepared;
  if (rc != SQLITE_OK) {
    prepared =
        Status::failure("cannot set WAL mode on database " + path + ": " + sqlite3_errmsg(db));
  } else if (mode != "wal") {
    prepared = Status::failure("database " + path + " does not take WAL mode (journal mode is " +
                               mode + ")");
  }
  sqlite3_close_v2(db);
  return prepared;
}

}  // namespace refserver

// The database file the server runs on: a file the user names, or a fresh one in a temporary
// directory that lives as long as the server.
#pragma once

#include <string>

#include "common/status.h"

namespace refserver {

// Owns the temporary directory of a scratch database and removes it, with everything the
// engine left in it, on destruction.
class ScratchDirectory {
 public:
  // Creates a fresh directory under $TMPDIR (or /tmp).
  common::Status create();
  ~ScratchDirectory();

  // Path of the database file inside the directory; empty before create() succeeded.
  std::string database_path() const;

 private:
  std::string path_;
};

// How a database's commits reach the disk. FULL: each commit is synced, so it survives a crash
// of the machine; a database the user names is kept so. NONE: commits are left to the kernel's
// write-back; the scratch database, removed when the server ends, needs no crash to survive it,
// and its syncs would be most of a short test's time.
enum class Durability { FULL, NONE };

// The engine's setting for `durability`, a statement for each connection to the database.
const char* durability_pragma(Durability durability);

// Creates the database file when absent and puts it in WAL mode, so that readers and one
// writer on different connections do not block each other. Fails when the path exists and is
// not a regular file, or when the file cannot be opened or does not take WAL mode. Its own
// connection runs with `durability`. Called before any other use of the engine in the process,
// it also turns off URI file names for the whole process, so that no name is read as a URI.
common::Status prepare_database(const std::string& path, Durability durability = Durability::FULL);

}  // namespace refserver

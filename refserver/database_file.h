// The database file the server runs on: a file the user names, or a fresh one in a temporary
// directory that lives as long as the server.
#pragma once

#include <string>

namespace refserver {

// Owns the temporary directory of a scratch database and removes it, with everything the
// engine left in it, on destruction.
class ScratchDirectory {
 public:
  // Creates a fresh directory under $TMPDIR (or /tmp). Returns false and sets `error` on
  // failure.
  bool create(std::string& error);
  ~ScratchDirectory();

  // Path of the database file inside the directory; empty before create() succeeded.
  std::string database_path() const;

 private:
  std::string path_;
};

// Creates the database file when absent and puts it in WAL mode, so that readers and one
// writer on different connections do not block each other. Returns false and sets `error`
// when the path exists and is not a regular file, or when the file cannot be opened or does
// not take WAL mode. Called before any other use of the engine in the process, it also turns
// off URI file names for the whole process, so that no name is read as a URI.

bool prepare_database(const std::string& path, std::string& error);

}  // namespace refserver

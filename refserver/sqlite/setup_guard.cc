#include "refserver/sqlite/setup_guard.h"

#include <sqlite3.h>

#include <cctype>
#include <string_view>

namespace refserver {
namespace {

// Pragmas that may be read but not set: each changes the shared file, its journal, its locking
// or state of the whole server process.
constexpr std::string_view SHARED_SETTINGS[] = {
    "journal_mode",
    "locking_mode",
    "wal_autocheckpoint",
    "journal_size_limit",
    "page_size",
    "auto_vacuum",
    "encoding",
    "schema_version",
    "writable_schema",
    "soft_heap_limit",
    "hard_heap_limit",
    "temp_store_directory",
    "data_store_directory",
};

// Pragmas refused even without a value: running them acts on the shared file.
constexpr std::string_view SHARED_ACTIONS[] = {"wal_checkpoint"};

std::string lower_case(const char* text) {
  std::string lowered;
  for (const char* c = text; *c != '\0'; ++c) {
    lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return lowered;
}

template <std::size_t N>
bool listed(const std::string_view (&names)[N], const std::string& name) {
  for (std::string_view listed_name : names) {
    if (listed_name == name) return true;
  }
  return false;
}

}  // namespace

std::string setup_refusal(int action, const char* first, const char* second, bool preparing) {
  switch (action) {
    case SQLITE_PRAGMA: {
      const std::string name = lower_case(first != nullptr ? first : "");
      const bool sets = second != nullptr;
      if (listed(SHARED_ACTIONS, name) || (sets && listed(SHARED_SETTINGS, name))) {
        return "pragma " + name + " would change the set-up every client shares";
      }
      return "";
    }
    case SQLITE_ATTACH:
      if (preparing) return "attach would open or create a file on the server";
      // At run time only VACUUM attaches: an empty name is its private scratch database.
      if (first != nullptr && *first != '\0') {
        return "vacuum into would create a file on the server";
      }
      return "";
    case SQLITE_DETACH:
      return "detach would change the set-up every client shares";
    default:
      return "";
  }
}

}  // namespace refserver

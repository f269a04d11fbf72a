#include "crash/data_directory.h"

#include <stdlib.h>

#include <cstring>

#include "common/error_text.h"

namespace crash {

namespace {

// $TMPDIR when it is an absolute path of plain characters short enough for the server's paths
// under it, else /tmp: the path goes into a shell command unquoted.
std::string temporary_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir != '/' || std::strlen(tmpdir) > 60) return "/tmp";
  for (const char* c = tmpdir; *c != '\0'; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                 *c == '/' || *c == '.' || *c == '_' || *c == '-';
    if (!plain) return "/tmp";
  }
  return tmpdir;
}

}  // namespace

common::Status make_data_directory(std::string& path) {
  std::string pattern = temporary_root() + "/conctest-crash-data-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    return common::Status::failure(
        common::system_error("cannot make a data directory in " + temporary_root()));
  }
  path = pattern;
  return common::Status();
}

}  // namespace crash

/*
 * Picks the root for private directories and makes them there, falling back to /tmp when $TMPDIR
 * is unsuitable.
 */
#include "launch/private_directory.h"

#include <stdlib.h>

#include <cstring>

#include "common/error_text.h"

namespace launch {

std::string temporary_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty value fails the '/' test, so it is treated like an unset one.
  if (tmpdir == nullptr || *tmpdir != '/' || std::strlen(tmpdir) > 60) return "/tmp";
  for (const char* c = tmpdir; *c != '\0'; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                 *c == '/' || *c == '.' || *c == '_' || *c == '-';
    if (!plain) return "/tmp";
  }
  return tmpdir;
}

common::Result<std::string> make_private_directory(const std::string& prefix, const char* what) {
  const std::string root = temporary_root();
  std::string pattern = root + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern is the finished path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    return common::Status::failure(
        common::system_error(std::string("cannot make a ") + what + " in " + root));
  }
  return pattern;
}

}  // namespace launch

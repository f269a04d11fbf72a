#include "common/error_text.h"

#include <cerrno>
#include <cstring>

namespace common {

std::string error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in buffer.
  return strerror_r(error_number, buffer, sizeof buffer);
}

std::string system_error(const std::string& what, int error_number) {
  return what + ": " + error_text(error_number);
}

std::string system_error(const std::string& what) { return system_error(what, errno); }

}  // namespace common

/*
 * Builds the message for a failed system call from the caller's words and strerror's text.
 */
#include "serverio/system_error.h"

#include <cerrno>
#include <cstring>

namespace serverio {

std::string system_error(const std::string& what) { return system_error(what, errno); }

std::string system_error(const std::string& what, int error_number) {
  return what + ": " + std::strerror(error_number);
}

}  // namespace serverio

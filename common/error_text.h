#pragma once
// The text of a system error number for one-line reports, safe to call from several threads at
// once (unlike strerror).

#include <string>

namespace common {

// The system's text for error_number, as strerror gives it ("No such file or directory").
std::string error_text(int error_number);

// "<what>: <the text of error_number>", e.g. "cannot create TCP socket: Too many open files".
std::string system_error(const std::string& what, int error_number);

// The same for the current errno: call it before anything else can change errno.
std::string system_error(const std::string& what);

}  // namespace common

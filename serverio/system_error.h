#pragma once
// The one way the servers turn a failed system call into a line of text.

#include <string>

namespace serverio {

// "<what>: <the text of errno>", e.g. "cannot create TCP socket: Too many open files". Reads errno,
// so call it before anything else can change errno.
std::string system_error(const std::string& what);

// The same for an error number kept from earlier.
std::string system_error(const std::string& what, int error_number);

}  // namespace serverio

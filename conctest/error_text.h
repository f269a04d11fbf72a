#pragma once
// The text of a system error number, for the one-line reports conctest prints.

#include <string>

// The system's text for error_number, as strerror gives it; unlike strerror, safe in several
// threads at once.
std::string error_text(int error_number);

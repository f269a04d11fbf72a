#pragma once
// Reading a case file from disk into its plain data, with a bound on the file's size.

#include <optional>
#include <string>

#include "conctest/case_file.h"

// Reads and parses the case file at path into out (which must be empty). Returns nothing on
// success, else the one-line report, without line end: "conctest: cannot read PATH: TEXT" or
// "conctest: PATH:LINE: MESSAGE". Never ends the process, prints nothing, keeps no global state,
// so it may run in several threads at once.
std::optional<std::string> read_case_file(const std::string& path, CaseFile& out);

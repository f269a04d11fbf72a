#pragma once
// Reading a case file from disk into its plain data, with a bound on the file's size.

#include <cstddef>
#include <string>

#include "common/status.h"
#include "conctest/case_file.h"

// The largest case file read; a larger one is refused before it is parsed, which bounds the
// memory a run takes (a few times the file's size).
constexpr size_t MAX_CASE_FILE_BYTES = size_t{64} << 20;

// Reads and parses the case file at path into out (which must be empty). Fails with the one-line
// report, without line end: "conctest: cannot read PATH: TEXT" (a FIFO
// or a device: "not a regular file", refused without waiting on it) or
// "conctest: PATH:LINE: MESSAGE". Never ends the process, prints nothing, keeps no global state,
// so it may run in several threads at once.
common::Status read_case_file(const std::string& path, CaseFile& out);

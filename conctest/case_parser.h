#pragma once
// The parser of the case file format, from text to the plain data of CaseFile. The page
// docs/case-file.md describes the format.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"
#include "conctest/case_file.h"

namespace conctest {

// Parses text into out, which must be empty. Every name a permutation or marker uses is resolved;
// a file without permutations gets every interleaving of its sessions' steps. Fails with the first
// problem found, as "LINE: MESSAGE" (the 1-based line where the offending construct starts, and
// what is wrong); out then holds what was parsed so far and must not be run. Keeps no state
// between calls.
common::Status parse_case(std::string_view text, CaseFile& out);

}  // namespace conctest

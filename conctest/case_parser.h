#pragma once
// The parser of the case file format, from text to the plain data of CaseFile. The page
// docs/case-file.md describes the format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conctest/case_file.h"

// The first problem found in a case text.
struct CaseError {
  int64_t line = 0;     // 1-based line where the offending construct starts
  std::string message;  // what is wrong, without the path and line
};

// Parses text into out, which must be empty. Every name a permutation or marker uses is resolved;
// a file without permutations gets every interleaving of its sessions' steps. On error out holds
// what was parsed so far and must not be run. Keeps no state between calls.
std::optional<CaseError> parse_case(std::string_view text, CaseFile& out);

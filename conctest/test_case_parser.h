#pragma once
// The parser of the test case file format: setup blocks, sessions with their steps, and one
// permutation of step names. The README's conctest section describes the format.

#include <optional>
#include <string>
#include <string_view>

#include "conctest/test_case_analyzer.h"

// The first problem found in a test case text.
struct CaseError {
  int line = 0;         // 1-based line where the problem starts
  std::string message;  // what is wrong, without the path and line
};

// Parses text into model, which must be freshly constructed: setup_sqls, transactions (one per
// session, in file order), operation_map (step name to operation) and the permutation's
// operations. Every step name of the permutation is resolved before this returns. On error the
// model holds what was parsed so far and must not be run.
std::optional<CaseError> parse_test_case(std::string_view text, TestCaseAnalyzer& model);

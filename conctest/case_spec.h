#pragma once
// Case files written compactly for the engine's tests: sessions with their steps, and
// permutations as a case file writes them. Test-only target (conctest_test_support).

#include <string>
#include <vector>

#include "conctest/case_file.h"

struct StepSpec {
  std::string name;
  std::vector<std::string> sqls;
};
struct SessionSpec {
  std::string name;
  std::vector<StepSpec> steps;
  std::vector<std::string> setup = {};
  std::vector<std::string> teardown = {};
};

// A case file's data from sessions and permutations written as in a case file, markers included
// ("s1a s2a(s1b) s1b(*)"); the names must exist (an unknown one fails the test).
CaseFile make_case(const std::vector<SessionSpec>& sessions,
                   const std::vector<std::string>& permutations,
                   std::vector<std::string> setup = {}, std::vector<std::string> teardown = {});

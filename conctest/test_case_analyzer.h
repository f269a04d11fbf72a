#pragma once
// TestCaseAnalyzer: the model of one concurrency test case (setup statements, transactions, their
// operations and the permutation) and the reading of it from a test case file.

#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "conctest/operation.h"
#include "conctest/operation_permutation.h"
#include "conctest/transaction.h"

class TestCaseAnalyzer {
 public:
  // Everything empty, no file open, and a new empty permutation.
  TestCaseAnalyzer();
  // Frees the permutation, the transactions and the operations held in operation_map. The run
  // never destroys its analyzer; this serves short-lived analyzers such as those of tests.
  ~TestCaseAnalyzer();
  TestCaseAnalyzer(const TestCaseAnalyzer&) = delete;
  TestCaseAnalyzer& operator=(const TestCaseAnalyzer&) = delete;

  // Fills the model from the file at test_case_path. On a missing, unreadable or malformed file it
  // prints the one-line report of read_test_case() on standard error and ends the process with
  // exit status 1, so a half-read case is never run.
  void analyze_test_case();

  // Fills the model from the file at test_case_path, reading it through test_case_stream. Returns
  // nothing on success, else the report of the first problem: "conctest: cannot read PATH: TEXT"
  // or "conctest: PATH:LINE: MESSAGE". Call once, on a freshly constructed analyzer.
  std::optional<std::string> read_test_case();

  OperationPermutation* permutation;
  std::vector<Transaction*> transactions;
  std::vector<std::string> setup_sqls;
  std::string test_case_path;
  std::fstream test_case_stream;
  // Step name to operation; owns every operation the parser creates.
  std::unordered_map<std::string, Operation*> operation_map;
};

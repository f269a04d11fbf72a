#pragma once
// TestCaseAnalyzer: the model of one concurrency test case (setup statements, transactions, their
// operations and the permutation) as the run sees it, one permutation of the case file at a time.

#include <cstddef>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/status.h"
#include "conctest/case_file.h"
#include "conctest/operation.h"
#include "conctest/operation_permutation.h"
#include "conctest/transaction.h"

// The class name and the members down to operation_map are the names the default run is written
// against, though "Test" reads like a test and the file is named case_model.h.
class TestCaseAnalyzer {
 public:
  // Everything empty, no file open, and a new empty permutation.
  TestCaseAnalyzer();
  // Frees the permutation, the transactions and the operations. The run never destroys its
  // analyzer; this serves short-lived analyzers such as those of tests.
  ~TestCaseAnalyzer();
  TestCaseAnalyzer(const TestCaseAnalyzer&) = delete;
  TestCaseAnalyzer& operator=(const TestCaseAnalyzer&) = delete;

  // Reads the case file at test_case_path and fills the model from it, showing its first
  // permutation. Fails with the one-line report of read_case_file(); the model must then not be
  // run. Never ends the process. Call once, on a freshly constructed analyzer.
  common::Status analyze_test_case();

  // Fills the model from file, whose strings it takes over, showing its first permutation.
  // Call once, on a freshly constructed analyzer.
  void fill_from(CaseFile&& file);

  // Makes permutation show permutation index (less than permutation_count()) of the case file:
  // each step's statements, as operations in a row (none for an empty step).
  void show_permutation(size_t index);
  size_t permutation_count() const { return case_permutations.size(); }

  OperationPermutation* permutation;
  std::vector<Transaction*> transactions;
  std::vector<std::string> setup_sqls;
  std::string test_case_path;
  // A stream member of the model's interface; the case file is read by read_case_file(), so it
  // stays closed.
  std::fstream test_case_stream;
  // Step name to the first operation of that step (an empty step has none).
  std::unordered_map<std::string, Operation*> operation_map;

  // The top-level teardown statements, sent over a connection of their own after each permutation.
  std::vector<std::string> teardown_sqls;
  // For each step of the case file, in file order, its operations; owns every operation.
  std::vector<std::vector<Operation*>> step_operations;
  // The case file's permutations, by step index into step_operations.
  std::vector<CasePermutation> case_permutations;
};

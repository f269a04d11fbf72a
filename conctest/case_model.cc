/*
 * Turns a parsed case file into the objects a run works on. analyze_test_case() reads the file and
 * hands it to fill_from(), which builds transactions and operations once and then shows the first
 * permutation. show_permutation() only rearranges pointers to these operations, so switching
 * permutations creates and frees none.
 */
#include "conctest/case_model.h"

#include <utility>

#include "conctest/case_reader.h"

TestCaseAnalyzer::TestCaseAnalyzer() { permutation = new OperationPermutation(); }

TestCaseAnalyzer::~TestCaseAnalyzer() {
  delete permutation;
  for (Transaction* transaction : transactions) delete transaction;
  // Operations are freed through step_operations, where each stands once; the shown permutation
  // can hold the same pointer several times, as with "permutation x x".
  for (std::vector<Operation*>& operations : step_operations) {
    for (Operation* operation : operations) delete operation;
  }
}

common::Status TestCaseAnalyzer::analyze_test_case() {
  CaseFile file;
  common::Status read = read_case_file(test_case_path, file);
  if (!read.ok()) return read;
  fill_from(std::move(file));
  return {};
}

void TestCaseAnalyzer::fill_from(CaseFile&& file) {
  setup_sqls = std::move(file.setup_sqls);
  teardown_sqls = std::move(file.teardown_sqls);
  for (CaseSession& session : file.sessions) {
    auto* transaction = new Transaction();
    transaction->name = std::move(session.name);
    transaction->setup_sqls = std::move(session.setup_sqls);
    transaction->teardown_sqls = std::move(session.teardown_sqls);
    transactions.push_back(transaction);
  }
  for (CaseStep& step : file.steps) {
    std::vector<Operation*> operations;
    // Copies the name, because step.name is still needed as the map key below.
    auto name = std::make_shared<const std::string>(step.name);
    for (std::string& sql : step.sqls) {
      auto* operation = new Operation();
      operation->sql = std::move(sql);
      operation->transaction_index = static_cast<int32_t>(step.session);
      operation->name = name;
      operations.push_back(operation);
    }
    if (!operations.empty()) operation_map.emplace(step.name, operations.front());
    // Empty steps get an entry too, which keeps positions equal to the step indexes that
    // permutations use.
    step_operations.push_back(std::move(operations));
  }
  case_permutations = std::move(file.permutations);
  // show_permutation() does not check its index, so a file without permutations must not reach it.
  if (!case_permutations.empty()) show_permutation(0);
}

void TestCaseAnalyzer::show_permutation(size_t index) {
  permutation->operations.clear();
  for (const PermutationEntry& entry : case_permutations[index].entries) {
    const std::vector<Operation*>& operations = step_operations[entry.step];
    permutation->operations.insert(permutation->operations.end(), operations.begin(),
                                   operations.end());
  }
}

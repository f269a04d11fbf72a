#pragma once
// OperationPermutation: the order in which the run executes the operations of all transactions.

#include <vector>

#include "conctest/operation.h"

namespace conctest {

class OperationPermutation {
 public:
  OperationPermutation() = default;

  // The operations in execution order; one operation may appear several times. The pointers are
  // borrowed from the TestCaseAnalyzer that holds this permutation.
  std::vector<Operation*> operations;
};

}  // namespace conctest

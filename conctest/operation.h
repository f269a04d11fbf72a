#pragma once
// Operation: one statement of one transaction of a test case, as the run sends it.

#include <cstdint>
#include <memory>
#include <string>

namespace conctest {

struct Operation {
  // The statement text, sent unchanged; the exchange adds the terminating NUL.
  std::string sql;
  // Position of this operation's transaction in TestCaseAnalyzer::transactions.
  int32_t transaction_index = 0;
  // The step name the test case file gives this operation, one string shared by every operation
  // of the step, so that a long name is not copied per statement.
  std::shared_ptr<const std::string> name;
};

}  // namespace conctest

#pragma once
// Transaction: one session of a test case, as the default run's model shows it.

#include <string>
#include <vector>

struct Transaction {
  // The session name the test case file gives this transaction.
  std::string name;
  // The session's own setup statements, sent on its connection before the first operation of a
  // permutation, and its teardown statements, sent after the last one; replies are not logged.
  // The run engine opens and closes the connection (case_run.h).
  std::vector<std::string> setup_sqls;
  std::vector<std::string> teardown_sqls;
};

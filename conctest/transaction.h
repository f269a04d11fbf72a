#pragma once
// Transaction: one session of a test case and the connection its operations go over.

#include <cstdint>
#include <string>
#include <vector>

struct Transaction {
  // The transaction's connection to the server; written by the run when it connects.
  int32_t connection_fd = -1;
  // The session name the test case file gives this transaction.
  std::string name;
  // The session's own setup statements, sent on its connection before the first operation of a
  // permutation, and its teardown statements, sent after the last one; replies are not logged.
  std::vector<std::string> setup_sqls;
  std::vector<std::string> teardown_sqls;
};

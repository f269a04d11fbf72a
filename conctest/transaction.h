#pragma once
// Transaction: one session of a test case and the connection its operations go over.

#include <cstdint>
#include <string>

struct Transaction {
  // The transaction's connection to the server; written by the run when it connects.
  int32_t connection_fd = -1;
  // The session name the test case file gives this transaction.
  std::string name;
};

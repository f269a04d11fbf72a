#pragma once
// The statements of the two workloads and the reading of their replies (the reply format of
// docs/reply-format.md: a header line, then one line per row).

#include <cstdint>
#include <string>
#include <vector>

#include "stress/history.h"

namespace stress {

// The workload's table: conctest_lists (k int primary key, v text) for APPEND, each v a list
// ",N,M,..." (or '' when empty); conctest_registers (k int primary key, v int) for REGISTER.
const char* table_name(Workload workload);

// The statements that make the table afresh (dropping one left by an earlier run).
std::vector<std::string> setup_statements(Workload workload);
std::string teardown_statement(Workload workload);

// The row of a fresh key: v is '' (APPEND) or NULL (REGISTER).
std::string insert_key_statement(Workload workload, int64_t key);

std::string read_statement(Workload workload, int64_t key);
// The append of value to key's list, or the register's overwrite with value.
std::string write_statement(Workload workload, int64_t key, int64_t value);

// The statement that reads every row, for a case's final read.
std::string final_read_statement(Workload workload);

// Reads the reply to read_statement into values: APPEND, the list in order ([] for '' or a
// missing row); REGISTER, nothing for NULL or a missing row, else the one value. False when the
// reply is not of that shape.
bool parse_read_reply(Workload workload, const std::string& reply, std::vector<int64_t>& values);

}  // namespace stress

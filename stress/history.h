#pragma once
// The history of a stress run as plain data: every transaction with its session, its outcome, its
// times and its operations (reads of a key's list or register, appends or writes of a value unique
// in the run), with the statements and replies that made them. The checker (stress/checker.h)
// reads only the operations; the statements are kept for the report and the case files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stress {

// What the run's transactions do to their keys.
enum class Workload {
  APPEND,    // reads return a key's whole list; writes append a value to it
  REGISTER,  // reads return a key's current value; writes overwrite it
};

enum class OpKind { READ, WRITE };  // WRITE: an append (APPEND) or an overwrite (REGISTER)

// One operation. A WRITE's value is unique in the history. A READ that got its reply holds what it
// saw in History::values[first, first + count): the list in order (APPEND), or zero values (the
// key had none) or one (REGISTER). A READ without a usable reply has known == false.
struct Op {
  OpKind kind = OpKind::READ;
  bool known = true;
  int64_t key = 0;
  int64_t value = 0;   // WRITE
  uint32_t first = 0;  // READ
  uint32_t count = 0;  // READ
};

enum class Outcome {
  COMMITTED,     // the commit was answered OK
  ABORTED,       // rolled back, by the client or the server, or never committed
  UNDETERMINED,  // the commit was sent and no reply came: it may have committed
};

// One statement sent and what came back, times in microseconds from the start of the run.
struct Step {
  std::string statement;
  std::string reply;  // "" when no reply came
  int64_t sent_us = 0;
  int64_t replied_us = -1;  // -1: no reply
};

struct Transaction {
  int64_t id = 0;  // shown as T<id>; unique in the history
  int session = 0;
  Outcome outcome = Outcome::ABORTED;
  int64_t begin_us = 0;   // when its first statement was sent
  int64_t end_us = -1;    // when its last reply came; -1: none came
  uint32_t first_op = 0;  // its operations are History::ops[first_op, first_op + op_count)
  uint32_t op_count = 0;
  std::vector<Step> steps;      // as recorded; empty when read from a file (see steps_json)
  std::string_view steps_json;  // read from a file: the JSON array of its steps, in History::text
};

// A History read from a file keeps the file's text, which its transactions' steps_json point into:
// move it (the text's buffer moves with it), never copy it.
struct History {
  Workload workload = Workload::APPEND;
  std::vector<Transaction> transactions;
  std::vector<Op> ops;
  std::vector<int64_t> values;
  std::string text;  // the file a history was read from, which steps_json points into
};

// Appends a transaction to history with the given operations (each READ's values taken from
// read_values in order, each READ consuming its count of them). Returns its index.
size_t add_transaction(History& history, Transaction transaction, const std::vector<Op>& ops,
                       const std::vector<int64_t>& read_values);

// The values a READ saw.
inline const int64_t* read_begin(const History& history, const Op& op) {
  return history.values.data() + op.first;
}

// "T<id>".
std::string transaction_label(int64_t id);

const char* outcome_name(Outcome outcome);
const char* workload_name(Workload workload);

}  // namespace stress

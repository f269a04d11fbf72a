/*
 * Packs transactions into a History's flat arrays and gives the text for ids, outcomes and
 * workloads. A transaction holds an index range of ops and a READ an index range of values, so the
 * ranges stay valid when the vectors grow.
 */
#include "stress/history.h"

#include <utility>

namespace stress {

size_t add_transaction(History& history, Transaction transaction, const std::vector<Op>& ops,
                       const std::vector<int64_t>& read_values) {
  transaction.first_op = static_cast<uint32_t>(history.ops.size());
  transaction.op_count = static_cast<uint32_t>(ops.size());
  size_t next_value = 0;
  for (Op op : ops) {
    if (op.kind == OpKind::READ) {
      op.first = static_cast<uint32_t>(history.values.size());
      for (uint32_t i = 0; i < op.count && next_value < read_values.size(); ++i) {
        history.values.push_back(read_values[next_value++]);
      }
      // Counts what was really appended: a READ asking for 3 values with 2 left ends with count 2.
      op.count = static_cast<uint32_t>(history.values.size()) - op.first;
    }
    history.ops.push_back(op);
  }
  history.transactions.push_back(std::move(transaction));
  return history.transactions.size() - 1;
}

std::string transaction_label(int64_t id) {
  std::string label = std::to_string(id);
  label.insert(label.begin(), 'T');
  return label;
}

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::COMMITTED:
      return "committed";
    case Outcome::ABORTED:
      return "aborted";
    case Outcome::UNDETERMINED:
      return "undetermined";
  }
  // Reached only by a value outside the enumerators.
  return "aborted";
}

const char* workload_name(Workload workload) {
  return workload == Workload::APPEND ? "append" : "register";
}

}  // namespace stress

/*
 * Turns the anomalies of a checked history into case files that replay only the transactions
 * involved. write_anomaly_cases makes the directory and writes one file per anomaly, with its text
 * from anomaly_case. That text needs a starting state, which first_values infers from the reads
 * and row_value writes as SQL, and one global order of steps, which comes from sorting all
 * sessions' statements by reply time.
 */
#include "stress/case_out.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "common/error_text.h"
#include "common/whole_file.h"
#include "stress/history_file.h"
#include "stress/workload.h"

namespace stress {

namespace {

// Each key's value before the transactions: the longest read of it among them, up to the first
// value that one of them wrote.
std::map<int64_t, std::vector<int64_t>> first_values(const History& history,
                                                     const std::vector<uint32_t>& txns) {
  // The written values are collected over all the transactions before any read is looked at,
  // because a read may show a value written by a transaction later in the list.
  std::set<int64_t> written;
  std::map<int64_t, std::vector<int64_t>> values;
  for (uint32_t t : txns) {
    const Transaction& txn = history.transactions[t];
    for (uint32_t i = txn.first_op; i < txn.first_op + txn.op_count; ++i) {
      const Op& op = history.ops[i];
      // Makes an empty entry, so that a key that was only written, or whose reads are unknown,
      // still gets its row in the setup.
      values[op.key];
      if (op.kind == OpKind::WRITE) written.insert(op.value);
    }
  }
  for (uint32_t t : txns) {
    const Transaction& txn = history.transactions[t];
    for (uint32_t i = txn.first_op; i < txn.first_op + txn.op_count; ++i) {
      const Op& op = history.ops[i];
      if (op.kind != OpKind::READ || !op.known) continue;
      std::vector<int64_t> before;
      // Stops at the first written value and ignores what follows it: a read of 5, 7, 9 when 7 was
      // written here gives 5 alone.
      for (uint32_t v = 0; v < op.count && !written.count(read_begin(history, op)[v]); ++v) {
        before.push_back(read_begin(history, op)[v]);
      }
      if (before.size() > values[op.key].size()) values[op.key] = before;
    }
  }
  return values;
}

// A register row holds just the last value, or NULL when there is none. Otherwise each value gets
// a comma in front, the first too: 5 and 7 give ',5,7' and no values give ''.
std::string row_value(Workload workload, const std::vector<int64_t>& values) {
  if (workload == Workload::REGISTER) {
    return values.empty() ? "NULL" : std::to_string(values.back());
  }
  std::string text = "'";
  for (int64_t v : values) text.append(",").append(std::to_string(v));
  return text + "'";
}

struct Placed {
  int64_t at;
  std::string name;
};

}  // namespace

// The sessions are written and their steps collected in the same loop, so the permutation names
// exactly the steps defined above it.
std::string anomaly_case(const History& history, const Anomaly& anomaly,
                         const std::string& origin) {
  std::vector<uint32_t> txns = anomaly.transactions;
  // A transaction may be listed more than once, but it must become a single session; unique()
  // drops only neighbours, hence the sort.
  std::sort(txns.begin(), txns.end());
  txns.erase(std::unique(txns.begin(), txns.end()), txns.end());
  const Workload workload = history.workload;
  std::string text = "# conctest-stress: " + describe_anomaly(history, anomaly) + "\n";
  text += "# cut from a conctest-stress run (" + origin +
          "): its transactions alone, in the order the\n"
          "# server answered their statements; without the run's other sessions it may not\n"
          "# reproduce on every run.\n";
  text += "# judge: final " + final_read_statement(workload) + "\n";
  text += "setup {\n";
  for (const std::string& statement : setup_statements(workload)) text += "  " + statement + ";\n";
  for (const auto& [key, values] : first_values(history, txns)) {
    text += std::string("  insert into ") + table_name(workload) + " values (" +
            std::to_string(key) + ", " + row_value(workload, values) + ");\n";
  }
  text += "}\nteardown {\n  " + teardown_statement(workload) + ";\n}\n";
  std::vector<Placed> order;
  for (uint32_t t : txns) {
    const Transaction& txn = history.transactions[t];
    std::string session = "t" + std::to_string(txn.id);
    text += "\nsession " + session + "\n";
    std::vector<Step> steps = transaction_steps(txn);
    for (size_t i = 0; i < steps.size(); ++i) {
      std::string step = session + "_" + std::to_string(i + 1);
      text += "step " + step + " { " + steps[i].statement + "; }\n";
      // Unanswered statements go last, in the order they were sent.
      int64_t at =
          steps[i].replied_us >= 0 ? steps[i].replied_us : INT64_MAX / 2 + steps[i].sent_us;
      // Half of INT64_MAX lies far beyond real reply times and leaves room to add sent_us without
      // overflow. Replies at 400 and 900 sort before an unanswered statement sent at 100.
      order.push_back({at, step});
    }
  }
  // Stable, so that steps with equal times keep the order they were added in and a transaction's
  // own statements are not swapped.
  std::stable_sort(order.begin(), order.end(),
                   [](const Placed& a, const Placed& b) { return a.at < b.at; });
  text += "\npermutation";
  for (const Placed& placed : order) text += " " + placed.name;
  return text + "\n";
}

common::Status write_anomaly_cases(const History& history, const CheckResult& result,
                                   const std::string& dir, const std::string& name,
                                   const std::string& origin, size_t& written) {
  written = 0;
  if (result.anomalies.empty()) return common::Status();
  // mkdir makes only the last part of the path, so a missing parent is a failure; a path that
  // already exists is accepted.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    return common::Status::failure(common::system_error("cannot make " + dir, errno));
  }
  for (size_t i = 0; i < result.anomalies.size() && i < MAX_CASE_FILES; ++i) {
    std::string path = dir + "/" + name + "-" + std::to_string(i + 1) + ".spec";
    common::Status status =
        common::write_whole_file(path, anomaly_case(history, result.anomalies[i], origin));
    // The first failure ends the writing. Files already written stay, and written tells how many
    // there are.
    if (!status.ok()) return status;
    ++written;
  }
  return common::Status();
}

}  // namespace stress

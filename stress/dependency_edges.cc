#include "stress/dependency_edges.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace stress {

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// The index of every operation's transaction, of every write by its value, and whether a write is
// its transaction's last to its key.
struct WriteIndex {
  std::vector<uint32_t> op_txn;
  std::unordered_map<int64_t, uint32_t> writer;  // value -> op
  std::vector<uint8_t> final_write;              // per op
};

common::Status index_writes(const History& history, WriteIndex& index) {
  index.op_txn.assign(history.ops.size(), NONE);
  index.final_write.assign(history.ops.size(), 0);
  index.writer.reserve(history.ops.size());
  for (uint32_t t = 0; t < history.transactions.size(); ++t) {
    const Transaction& txn = history.transactions[t];
    for (uint32_t i = txn.first_op; i < txn.first_op + txn.op_count; ++i) {
      index.op_txn[i] = t;
      const Op& op = history.ops[i];
      if (op.kind != OpKind::WRITE) continue;
      auto [at, fresh] = index.writer.emplace(op.value, i);
      if (!fresh) {
        const Transaction& other = history.transactions[index.op_txn[at->second]];
        return common::Status::failure("value " + std::to_string(op.value) + " is written twice (" +
                                       transaction_label(other.id) + " and " +
                                       transaction_label(txn.id) +
                                       "): the check needs every written value unique");
      }
      bool last = true;
      for (uint32_t j = i + 1; j < txn.first_op + txn.op_count; ++j) {
        if (history.ops[j].kind == OpKind::WRITE && history.ops[j].key == op.key) last = false;
      }
      index.final_write[i] = last;
    }
  }
  return common::Status();
}

std::string tname(const History& history, uint32_t t) {
  return transaction_label(history.transactions[t].id);
}

std::string list_text(const int64_t* values, uint32_t count) {
  std::string text = "[";
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  return text + "]";
}

Anomaly read_anomaly(AnomalyClass anomaly_class, std::vector<uint32_t> transactions,
                     std::string detail) {
  Anomaly anomaly;
  anomaly.anomaly_class = anomaly_class;
  anomaly.transactions = std::move(transactions);
  anomaly.detail = std::move(detail);
  return anomaly;
}

// The work of one check: the index, the committed reads and what they show.
class Inference {
 public:
  Inference(const History& history, Dependencies& out) : h_(history), out_(out) {}

  void run(bool strict) {
    out_.status = index_writes(h_, index_);
    if (!out_.status.ok()) return;
    collect_reads();
    mark_graph();
    for (uint32_t r : reads_) check_read_values(r);
    if (h_.workload == Workload::APPEND) {
      for (auto& [key, reads] : reads_by_key_) list_key(key, reads);
    } else {
      register_edges();
    }
    if (strict) add_realtime_edges(h_, out_.in_graph, out_.edges);
  }

 private:
  uint32_t txn_of_value(int64_t value) const {
    auto at = index_.writer.find(value);
    return at == index_.writer.end() ? NONE : index_.op_txn[at->second];
  }

  // The known reads of committed transactions, also by key.
  void collect_reads() {
    for (uint32_t t = 0; t < h_.transactions.size(); ++t) {
      const Transaction& txn = h_.transactions[t];
      if (txn.outcome != Outcome::COMMITTED) continue;
      for (uint32_t i = txn.first_op; i < txn.first_op + txn.op_count; ++i) {
        const Op& op = h_.ops[i];
        if (op.kind != OpKind::READ || !op.known) continue;
        reads_.push_back(i);
        reads_by_key_[op.key].push_back(i);
      }
    }
  }

  // Committed transactions, and undetermined ones whose write a committed read saw.
  void mark_graph() {
    out_.in_graph.assign(h_.transactions.size(), 0);
    for (uint32_t t = 0; t < h_.transactions.size(); ++t) {
      out_.in_graph[t] = h_.transactions[t].outcome == Outcome::COMMITTED;
    }
    for (uint32_t r : reads_) {
      const Op& op = h_.ops[r];
      const int64_t* values = read_begin(h_, op);
      for (uint32_t i = 0; i < op.count; ++i) {
        uint32_t w = txn_of_value(values[i]);
        if (w != NONE && !out_.in_graph[w] && h_.transactions[w].outcome == Outcome::UNDETERMINED) {
          out_.in_graph[w] = 1;
          ++out_.undetermined_observed;
        }
      }
    }
  }

  // G1a for values of aborted writes, G1b for a last value its writer overwrote later, an
  // inconsistent read for a value nobody wrote to this key. Each write is reported once.
  void check_read_values(uint32_t r) {
    const Op& op = h_.ops[r];
    const uint32_t reader = index_.op_txn[r];
    const int64_t* values = read_begin(h_, op);
    for (uint32_t i = 0; i < op.count; ++i) {
      auto at = index_.writer.find(values[i]);
      if (at == index_.writer.end() || h_.ops[at->second].key != op.key) {
        if (!reported_keys_.insert(op.key).second) continue;
        out_.anomalies.push_back(read_anomaly(
            AnomalyClass::INCONSISTENT_READ, {reader},
            tname(h_, reader) + " read " + std::to_string(values[i]) + " in key " +
                std::to_string(op.key) + ", a value no transaction wrote to that key"));
        continue;
      }
      uint32_t w = index_.op_txn[at->second];
      if (h_.transactions[w].outcome == Outcome::ABORTED && reported_.insert(at->second).second) {
        out_.anomalies.push_back(read_anomaly(
            AnomalyClass::G1A, {w, reader},
            tname(h_, reader) + " read " + std::to_string(values[i]) + " of key " +
                std::to_string(op.key) + ", written by " + tname(h_, w) + ", which aborted"));
      }
    }
    // The last value of another transaction that it read.
    uint32_t m = op.count;
    while (m > 0 && txn_of_value(values[m - 1]) == reader) --m;
    if (m == 0) return;
    auto at = index_.writer.find(values[m - 1]);
    if (at == index_.writer.end() || index_.final_write[at->second]) return;
    uint32_t w = index_.op_txn[at->second];
    if (h_.transactions[w].outcome == Outcome::ABORTED) return;  // a G1a already
    if (!reported_.insert(at->second).second) return;
    out_.anomalies.push_back(read_anomaly(AnomalyClass::G1B, {w, reader},
                                          tname(h_, reader) + " read " +
                                              std::to_string(values[m - 1]) + " of key " +
                                              std::to_string(op.key) + ", which " + tname(h_, w) +
                                              " overwrote later in the same transaction"));
  }

  // A key's order (its longest committed read), the reads that are not prefixes of it, and the
  // edges that the order and the prefix reads give.
  void list_key(int64_t key, const std::vector<uint32_t>& reads) {
    uint32_t longest = reads[0];
    for (uint32_t r : reads) {
      if (h_.ops[r].count > h_.ops[longest].count) longest = r;
    }
    const Op& order_op = h_.ops[longest];
    const int64_t* order = read_begin(h_, order_op);
    const uint32_t length = order_op.count;
    std::unordered_set<int64_t> seen;
    for (uint32_t i = 0; i < length; ++i) {
      if (!seen.insert(order[i]).second) {
        out_.anomalies.push_back(read_anomaly(
            AnomalyClass::INCONSISTENT_READ, {index_.op_txn[longest]},
            tname(h_, index_.op_txn[longest]) + " read key " + std::to_string(key) + " as " +
                list_text(order, length) + ", which holds " + std::to_string(order[i]) + " twice"));
        return;
      }
    }
    std::vector<uint32_t> writers(length);
    for (uint32_t i = 0; i < length; ++i) writers[i] = txn_of_value(order[i]);
    // ww: between consecutive writers that count as committed.
    uint32_t previous = NONE;
    for (uint32_t i = 0; i < length; ++i) {
      uint32_t w = writers[i];
      if (w == NONE || !out_.in_graph[w]) continue;
      if (previous != NONE && previous != w) out_.edges.push_back({previous, w, WW, key});
      previous = w;
    }
    bool reported = false;
    for (uint32_t r : reads) {
      const Op& op = h_.ops[r];
      const int64_t* values = read_begin(h_, op);
      if (op.count > length || !std::equal(values, values + op.count, order)) {
        if (!reported) {
          out_.anomalies.push_back(read_anomaly(
              AnomalyClass::INCONSISTENT_READ, {index_.op_txn[r], index_.op_txn[longest]},
              tname(h_, index_.op_txn[r]) + " read key " + std::to_string(key) + " as " +
                  list_text(values, op.count) + ", which is not a prefix of " +
                  list_text(order, length) + " (read by " + tname(h_, index_.op_txn[longest]) +
                  ")"));
          reported = true;
        }
        continue;
      }
      read_edges(r, key, writers);
    }
  }

  // wr from the writer of the last value of others that a prefix read saw; rw to the writer of
  // the version after it.
  void read_edges(uint32_t r, int64_t key, const std::vector<uint32_t>& writers) {
    const uint32_t reader = index_.op_txn[r];
    uint32_t m = h_.ops[r].count;
    while (m > 0 && writers[m - 1] == reader) --m;
    for (uint32_t i = m; i > 0; --i) {
      uint32_t w = writers[i - 1];
      if (w == NONE || w == reader || !out_.in_graph[w]) continue;
      out_.edges.push_back({w, reader, WR, key});
      break;
    }
    for (uint32_t j = m; j < writers.size(); ++j) {
      uint32_t w = writers[j];
      if (w == NONE || !out_.in_graph[w]) continue;
      if (w != reader) out_.edges.push_back({reader, w, RW, key});
      break;
    }
  }

  // Registers: wr from the writer of the value read; a read of no value precedes every write
  // that a committed read saw. A write nobody saw may have found no row: a transaction whose
  // snapshot predates a fresh key's insert updates nothing, and its write comes before the read.
  void register_edges() {
    std::unordered_set<int64_t> seen;
    for (uint32_t r : reads_) {
      if (h_.ops[r].count > 0) seen.insert(read_begin(h_, h_.ops[r])[0]);
    }
    std::unordered_map<int64_t, std::vector<uint32_t>> writers_by_key;
    for (uint32_t i = 0; i < h_.ops.size(); ++i) {
      const Op& op = h_.ops[i];
      uint32_t t = index_.op_txn[i];
      if (op.kind == OpKind::WRITE && t != NONE && out_.in_graph[t] && seen.count(op.value) != 0) {
        writers_by_key[op.key].push_back(t);
      }
    }
    for (uint32_t r : reads_) {
      const Op& op = h_.ops[r];
      const uint32_t reader = index_.op_txn[r];
      if (op.count == 0) {
        auto at = writers_by_key.find(op.key);
        if (at == writers_by_key.end()) continue;
        for (uint32_t w : at->second) {
          if (w != reader) out_.edges.push_back({reader, w, RW, op.key});
        }
        continue;
      }
      uint32_t w = txn_of_value(read_begin(h_, op)[0]);
      if (w != NONE && w != reader && out_.in_graph[w]) {
        out_.edges.push_back({w, reader, WR, op.key});
      }
    }
  }

  const History& h_;
  Dependencies& out_;
  WriteIndex index_;
  std::vector<uint32_t> reads_;
  std::unordered_map<int64_t, std::vector<uint32_t>> reads_by_key_;
  std::unordered_set<uint32_t> reported_;      // writes already named by a G1a or G1b
  std::unordered_set<int64_t> reported_keys_;  // keys already named for a value nobody wrote
};

}  // namespace

Dependencies infer_dependencies(const History& history, bool strict) {
  Dependencies out;
  Inference(history, out).run(strict);
  return out;
}

void add_realtime_edges(const History& history, const std::vector<uint8_t>& in_graph,
                        std::vector<Edge>& edges) {
  // Events in time order; at equal times an end comes after a begin, so that only a commit
  // answered strictly before a begin orders the two.
  struct Event {
    int64_t at;
    bool end;
    uint32_t txn;
  };
  std::vector<Event> events;
  for (uint32_t t = 0; t < history.transactions.size(); ++t) {
    if (!in_graph[t]) continue;
    const Transaction& txn = history.transactions[t];
    events.push_back({txn.begin_us, false, t});
    if (txn.outcome == Outcome::COMMITTED && txn.end_us >= 0)
      events.push_back({txn.end_us, true, t});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.end < b.end;
  });
  // frontier: committed transactions not yet followed by a transaction that also committed.
  std::vector<uint32_t> frontier;
  std::vector<std::vector<uint32_t>> predecessors(history.transactions.size());
  std::vector<uint8_t> dominated(history.transactions.size(), 0);
  for (const Event& event : events) {
    if (!event.end) {
      predecessors[event.txn] = frontier;
      for (uint32_t p : frontier) edges.push_back({p, event.txn, RT, 0});
      continue;
    }
    for (uint32_t p : predecessors[event.txn]) dominated[p] = 1;
    predecessors[event.txn].clear();
    predecessors[event.txn].shrink_to_fit();
    frontier.erase(std::remove_if(frontier.begin(), frontier.end(),
                                  [&](uint32_t t) { return dominated[t] != 0; }),
                   frontier.end());
    frontier.push_back(event.txn);
  }
}

}  // namespace stress

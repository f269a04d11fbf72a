// Writes a history file of conctest-stress (see stress/history_file.h) of N transactions, as
// 8 sessions running the append workload on 10 keys (each retired after 100 appends) would give
// it on a server with snapshot isolation: each transaction reads a snapshot taken at its begin plus
// its own appends, and of two that append to one key the later to commit aborts. Write skews
// therefore show, as on a real server at that level, and the history has a real server's shape:
// statements, replies and times included.
//
//   stress_history_gen TRANSACTIONS SEED FILE

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "stress/history_file.h"
#include "stress/workload.h"

namespace {

constexpr int SESSIONS = 8;
constexpr int KEYS = 10;
constexpr int APPENDS_PER_KEY = 100;

// A list keeps its versions in commit order, since finish adds them under a counter that only
// grows. The snapshot read and the conflict test both rely on that order.
struct Version {
  int64_t value;
  uint64_t commit;  // the commit that installed it
};

// What one session has under way. The values of its reads lie end to end in one vector and each
// read's count tells how many are its own, so ops and values must grow in the same order.
struct Open {
  bool active = false;
  stress::Transaction txn;
  std::vector<stress::Op> ops;
  std::vector<int64_t> values;
  int remaining = 0;
  uint64_t snapshot = 0;
  std::map<int64_t, std::vector<int64_t>> mine;  // own appends per key
};

// Interleaves the sessions in one thread, one random step at a time. The generator is the only
// source of chance, so the same seed and transaction count repeat the same choices.
class Simulation {
 public:
  explicit Simulation(uint64_t seed) : random_(seed) {
    for (int i = 0; i < KEYS; ++i) slots_.push_back({i + 1, 0});
    next_key_ = KEYS + 1;
    history_.workload = stress::Workload::APPEND;
  }

  // Good for one call: the finished transactions and the history are moved out at the end.
  stress::History run(size_t transactions) {
    size_t begun = 0;
    while (true) {
      int s = static_cast<int>(random_() % SESSIONS);
      Open& open = sessions_[s];
      clock_ += 20 + static_cast<int64_t>(random_() % 200);
      if (!open.active) {
        // Once enough transactions have begun, idle sessions stay idle and the loop turns until
        // the open ones finish, so none is left half done. With 0 transactions it ends on the
        // first pass.
        if (begun == transactions) {
          bool any = false;
          for (const Open& o : sessions_) any = any || o.active;
          if (!any) break;
          continue;
        }
        ++begun;
        begin(open, s);
      } else if (open.remaining > 0) {
        operation(open);
      } else {
        finish(open);
      }
    }
    // Transactions are stored as they finish, but ids follow begin order. The clock moves at least
    // 20 before each begin, so no two begin times tie.
    std::sort(done_.begin(), done_.end(),
              [](const Open& a, const Open& b) { return a.txn.begin_us < b.txn.begin_us; });
    int64_t id = 0;
    for (Open& o : done_) {
      o.txn.id = ++id;
      stress::add_transaction(history_, std::move(o.txn), o.ops, o.values);
    }
    return std::move(history_);
  }

 private:
  void step(Open& open, const std::string& statement, const std::string& reply) {
    open.txn.steps.push_back({statement, reply, clock_, clock_ + 50});
  }

  void begin(Open& open, int session) {
    open = Open();
    open.active = true;
    open.txn.session = session + 1;
    open.txn.begin_us = clock_;
    open.remaining = 1 + static_cast<int>(random_() % 4);
    // The number of commits so far serves as the snapshot: versions up to it are visible, later
    // ones are not.
    open.snapshot = commits_;
    step(open, "begin", "OK\n");
  }

  void operation(Open& open) {
    --open.remaining;
    auto& slot = slots_[random_() % KEYS];
    stress::Op op;
    op.key = slot.first;
    if (random_() % 2 == 0 && slot.second < APPENDS_PER_KEY) {
      op.kind = stress::OpKind::WRITE;
      op.value = next_value_++;
      open.mine[op.key].push_back(op.value);
      step(open, stress::write_statement(history_.workload, op.key, op.value), "OK\n");
      // The last append allowed retires the key at once: with next_key_ at 11, a slot {4, 99}
      // becomes {11, 0}. Appends of transactions that later abort count too.
      if (++slot.second == APPENDS_PER_KEY) slot = {next_key_++, 0};
    } else {
      std::string row;
      // With snapshot 3 and versions from commits 1, 3 and 5, the read takes the first two and
      // stops at the third.
      for (const Version& v : lists_[op.key]) {
        if (v.commit > open.snapshot) break;
        open.values.push_back(v.value);
        row.append(",").append(std::to_string(v.value));
        ++op.count;
      }
      // A lookup with find adds no entry for a key that was only read; finish takes the keys in
      // mine as the ones written.
      auto own = open.mine.find(op.key);
      for (size_t i = 0; own != open.mine.end() && i < own->second.size(); ++i) {
        open.values.push_back(own->second[i]);
        row.append(",").append(std::to_string(own->second[i]));
        ++op.count;
      }
      step(open, stress::read_statement(history_.workload, op.key), "v\n" + row + "\n");
    }
    open.ops.push_back(op);
  }

  void finish(Open& open) {
    bool conflict = false;
    for (const auto& [key, appended] : open.mine) {
      const std::vector<Version>& list = lists_[key];
      // The newest version decides, as it has the highest commit: with snapshot 3 and a last
      // commit of 5, this transaction loses.
      if (!list.empty() && list.back().commit > open.snapshot) conflict = true;
    }
    if (random_() % 20 == 0) {
      step(open, "rollback", "OK\n");
      open.txn.outcome = stress::Outcome::ABORTED;
    } else if (conflict) {
      step(open, "commit", "ERROR: could not serialize access due to concurrent update\n");
      open.txn.outcome = stress::Outcome::ABORTED;
    } else {
      step(open, "commit", "OK\n");
      open.txn.outcome = stress::Outcome::COMMITTED;
      // Raised before the versions go in, so the first commit is 1 and stays hidden from a
      // snapshot of 0. One transaction's appends share the number and become visible together.
      ++commits_;
      for (const auto& [key, appended] : open.mine) {
        for (int64_t v : appended) lists_[key].push_back({v, commits_});
      }
    }
    open.txn.end_us = clock_ + 50;
    open.active = false;
    done_.push_back(std::move(open));
  }

  std::mt19937_64 random_;
  Open sessions_[SESSIONS];
  std::vector<std::pair<int64_t, int>> slots_;  // key, appends
  int64_t next_key_;
  int64_t next_value_ = 1;
  int64_t clock_ = 0;
  uint64_t commits_ = 0;
  std::map<int64_t, std::vector<Version>> lists_;
  std::vector<Open> done_;
  stress::History history_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: stress_history_gen TRANSACTIONS SEED FILE\n");
    return 2;
  }
  size_t transactions = std::strtoull(argv[1], nullptr, 10);
  uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  stress::History history = Simulation(seed).run(transactions);
  common::Status written = stress::write_history(argv[3], history);
  if (!written.ok()) {
    std::fprintf(stderr, "stress_history_gen: %s\n", written.message().c_str());
    return 1;
  }
  return 0;
}

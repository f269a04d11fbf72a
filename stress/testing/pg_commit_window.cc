#include "stress/testing/pg_commit_window.h"

#include <vector>

#include "stress/history_file.h"

namespace stress {

namespace {

// The commit step of a committed transaction; false when its last step is not an answered
// commit.
bool commit_step(const Transaction& txn, Step& commit) {
  if (txn.outcome != Outcome::COMMITTED) return false;
  std::vector<Step> steps = transaction_steps(txn);
  if (steps.empty() || steps.back().statement != "commit" || steps.back().replied_us < 0) {
    return false;
  }
  commit = steps.back();
  return true;
}

bool commits_overlap(const Transaction& a, const Transaction& b) {
  Step first;
  Step second;
  if (!commit_step(a, first) || !commit_step(b, second)) return false;
  return first.sent_us < second.replied_us && second.sent_us < first.replied_us;
}

}  // namespace

bool fits_pg_commit_window(const History& history, const Anomaly& anomaly) {
  if (anomaly.anomaly_class != AnomalyClass::G2_ITEM || anomaly.realtime) return false;
  const std::vector<Edge>& cycle = anomaly.cycle;
  if (cycle.size() != 3) return false;
  for (size_t i = 0; i < cycle.size(); ++i) {
    const Edge& in = cycle[i];                        // X -rw-> P
    const Edge& out = cycle[(i + 1) % cycle.size()];  // P -rw-> O
    // O -wr-> X or O -ww-> X: X's snapshot saw O (PostgreSQL refuses an update of a row whose
    // new version committed after the updater's snapshot).
    const Edge& back = cycle[(i + 2) % cycle.size()];
    if (in.type != RW || out.type != RW || (back.type != WR && back.type != WW)) continue;
    if (commits_overlap(history.transactions[out.from], history.transactions[out.to])) return true;
  }
  return false;
}

}  // namespace stress

/*
 * Checks a history in two stages and puts the findings into words. check_history counts outcomes,
 * has the dependencies inferred, which also yields the read anomalies, then searches the edges for
 * cycles and merges both lists in class order. describe_anomaly renders one finding, using
 * class_name and edge_name for the labels.
 */
#include "stress/checker.h"

#include <algorithm>
#include <utility>

#include "stress/cycle_search.h"
#include "stress/dependency_edges.h"

namespace stress {

const char* class_name(AnomalyClass anomaly_class) {
  switch (anomaly_class) {
    case AnomalyClass::G1A:
      return "G1a";
    case AnomalyClass::G1B:
      return "G1b";
    case AnomalyClass::INCONSISTENT_READ:
      return "inconsistent read";
    case AnomalyClass::G0:
      return "G0";
    case AnomalyClass::G1C:
      return "G1c";
    case AnomalyClass::G_SINGLE:
      return "G-single";
    case AnomalyClass::G2_ITEM:
      return "G2-item";
  }
  return "G2-item";
}

// Expects a single type, not a combined mask: WW and WR together are 3, which would come out as
// "rt".
const char* edge_name(uint8_t type) {
  switch (type) {
    case WW:
      return "ww";
    case WR:
      return "wr";
    case RW:
      return "rw";
    default:
      return "rt";
  }
}

CheckResult check_history(const History& history, const CheckOptions& options) {
  CheckResult result;
  for (const Transaction& txn : history.transactions) {
    switch (txn.outcome) {
      case Outcome::COMMITTED:
        ++result.committed;
        break;
      case Outcome::ABORTED:
        ++result.aborted;
        break;
      case Outcome::UNDETERMINED:
        ++result.undetermined;
        break;
    }
  }
  // On failure the outcome counts above are still returned, but no edges or anomalies.
  Dependencies dependencies = infer_dependencies(history, options.strict);
  if (!dependencies.status.ok()) {
    result.status = dependencies.status;
    return result;
  }
  result.undetermined_observed = dependencies.undetermined_observed;
  result.edges = dependencies.edges.size();
  // Only the anomalies are moved out; the edges are still needed by the search below.
  result.anomalies = std::move(dependencies.anomalies);
  std::vector<Anomaly> cycles =
      find_cycle_anomalies(history, dependencies.edges, options.search_budget, result.components);
  for (Anomaly& anomaly : cycles) result.anomalies.push_back(std::move(anomaly));
  // The declaration order of AnomalyClass decides the order of the result, so reordering the enum
  // reorders reports. Stability keeps the order within a class.
  std::stable_sort(
      result.anomalies.begin(), result.anomalies.end(),
      [](const Anomaly& a, const Anomaly& b) { return a.anomaly_class < b.anomaly_class; });
  return result;
}

std::string describe_anomaly(const History& history, const Anomaly& anomaly) {
  std::string text = class_name(anomaly.anomaly_class);
  if (anomaly.realtime) text += "-realtime";
  text += ": ";
  if (anomaly.cycle.empty()) return text + anomaly.detail;
  // Each edge prints only its source, so the text is right only if every edge ends where the next
  // starts; the first source is repeated after the loop to close the cycle.
  for (const Edge& e : anomaly.cycle) {
    text += transaction_label(history.transactions[e.from].id);
    text += " -";
    text += edge_name(e.type);
    if (e.type != RT) text.append("(k").append(std::to_string(e.key)).append(")");
    text += "-> ";
  }
  text += transaction_label(history.transactions[anomaly.cycle[0].from].id);
  // A cycle has as many transactions as edges, so the note appears only when the component holds
  // more than the cycle shows.
  if (anomaly.component_size > anomaly.cycle.size()) {
    text += " (in a component of " + std::to_string(anomaly.component_size) + " transactions)";
  }
  if (anomaly.search_cut) text += " (the search for a single read-write cycle gave up)";
  return text;
}

}  // namespace stress

#pragma once
// The check of a history without a model of the server: every write's value is unique and every
// read shows which writes it saw, so the dependencies between committed transactions can be read
// off the history (Adya's write-write, write-read and read-write edges) and every cycle among them
// names an anomaly. Reads that no committed order explains (a value of an aborted or unfinished
// write, a list that is not a prefix of its key's order) are anomalies of their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "stress/history.h"

namespace stress {

// The anomaly classes, each named as in the generalized isolation definitions.
enum class AnomalyClass {
  INCONSISTENT_READ,  // a read that fits no order of the key's writes
  G0,                 // a cycle of write-write edges
  G1A,                // a committed read saw a value whose write was aborted
  G1B,                // a committed read saw a write that its transaction later overwrote
  G1C,                // a cycle of write-write and write-read edges, at least one write-read
  G_SINGLE,           // a cycle with exactly one read-write edge
  G2_ITEM,            // a cycle with two or more read-write edges
};

// "G1a", "G1b", "inconsistent read", "G0", "G1c", "G-single", "G2-item".
const char* class_name(AnomalyClass anomaly_class);

// Edge types, as bits of a mask.
enum EdgeType : uint8_t {
  WW = 1,  // the source wrote the version of the key just before the target's
  WR = 2,  // the target read the source's write
  RW = 4,  // the source read the version just before the target's write
  RT = 8,  // real time: the source committed before the target began (--strict)
};

// "ww", "wr", "rw", "rt".
const char* edge_name(uint8_t type);

// One dependency between two transactions, by their indexes in History::transactions.
struct Edge {
  uint32_t from = 0;
  uint32_t to = 0;
  uint8_t type = WW;
  int64_t key = 0;  // unused for RT
};

struct Anomaly {
  AnomalyClass anomaly_class = AnomalyClass::G0;
  bool realtime = false;    // the cycle needs a real-time edge
  std::vector<Edge> cycle;  // a cycle class: its edges, the first starting at the
                            // transaction of lowest id, each ending where the next starts
  std::vector<uint32_t> transactions;  // the transactions involved, in the cycle's order
  std::string detail;  // read anomalies: what was read ("T5 read 7 of key 3, written by T4, ...")
  size_t component_size = 0;  // a cycle class: the transactions in its strongly connected part
  bool search_cut =
      false;  // the search for a more severe cycle gave up (see CheckOptions::search_budget)
};

// Work allowed, in edges visited, when looking in one strongly connected component for a cycle
// with a single read-write edge: that search runs once per read-write edge, so on a large component
// it would grow with the square of its size. Past the budget the component's cycle is found by one
// linear search and classed by its edges (a G2-item may then hide a G-single).
constexpr size_t SEARCH_BUDGET = 2'000'000;

struct CheckOptions {
  bool strict = false;                   // add real-time edges
  size_t search_budget = SEARCH_BUDGET;  // per component, see SEARCH_BUDGET
};

struct CheckResult {
  common::Status status;  // fails when the history cannot be checked (a value written twice)
  // In the order of the classes above; within a class, read anomalies in the order of their
  // reads and cycles in the order of their lowest transaction id.
  std::vector<Anomaly> anomalies;
  size_t committed = 0;
  size_t aborted = 0;
  size_t undetermined = 0;           // commits without a reply
  size_t undetermined_observed = 0;  // of those, seen to have committed (a read saw their write)
  size_t edges = 0;
  size_t components = 0;  // strongly connected components of more than one transaction
};

// Checks history. An undetermined transaction counts as committed when a committed read saw one
// of its writes (it must have committed for that read to be valid) and is left out otherwise (it
// may never have committed); a read of its write is never a G1a.
CheckResult check_history(const History& history, const CheckOptions& options);

// "G2-item: T812 -rw(k3)-> T815 -rw(k7)-> T812" for a cycle, "G1a: DETAIL" for a read anomaly;
// "-realtime" follows a class whose cycle needs a real-time edge.
std::string describe_anomaly(const History& history, const Anomaly& anomaly);

}  // namespace stress

#include "isolation/isolation_levels.h"

#include <vector>

#include "isolation/anomaly_catalogue.h"

namespace isolation {

namespace {

using Names = std::set<std::string>;

Names united(const Names& a, const Names& b) {
  Names both = a;
  both.insert(b.begin(), b.end());
  return both;
}

// What each level requires prevented, built up from the level below it.
const Names READ_UNCOMMITTED = {"G0"};
const Names READ_COMMITTED = united(READ_UNCOMMITTED, {"G1a", "G1b", "G1c", "OTV"});
// Both middle levels prevent lost updates and read skew in all three forms.
const Names BOTH_MIDDLE_LEVELS =
    united(READ_COMMITTED, {"P4", "G-single", "G-single-predicate", "G-single-write"});
const Names SNAPSHOT_ISOLATION = united(BOTH_MIDDLE_LEVELS, {"PMP", "PMP-write"});
const Names LOCKING_REPEATABLE_READ = united(BOTH_MIDDLE_LEVELS, {"G2-item", "read-only"});

Names all_anomalies() { return Names(anomaly_names().begin(), anomaly_names().end()); }

// The level of a verdict: its name, what it requires prevented, and what the levels just above
// it require.
struct Level {
  const char* name;
  Names required;
  Names above;
};

// The names of set in catalogue order, joined by ", ".
std::string listed(const Names& set) {
  std::string text;
  for (const std::string& name : anomaly_names()) {
    if (set.count(name) == 0) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

std::string isolation_verdict(const Names& allowed, const Names& undecided) {
  const Names every = all_anomalies();
  const Names not_prevented = united(allowed, undecided);
  Names prevented;
  for (const std::string& name : every) {
    if (not_prevented.count(name) == 0) prevented.insert(name);
  }
  auto holds = [&](const Names& required) {
    for (const std::string& name : required) {
      if (not_prevented.count(name) != 0) return false;
    }
    return true;
  };

  Level level;
  if (!holds(READ_UNCOMMITTED)) {
    level = {"below read uncommitted", {}, READ_UNCOMMITTED};
  } else if (!holds(READ_COMMITTED)) {
    level = {"read uncommitted", READ_UNCOMMITTED, READ_COMMITTED};
  } else if (holds(every)) {
    level = {"serializable", every, {}};
  } else if (holds(SNAPSHOT_ISOLATION) && holds(LOCKING_REPEATABLE_READ)) {
    level = {"snapshot isolation and locking repeatable read",
             united(SNAPSHOT_ISOLATION, LOCKING_REPEATABLE_READ), every};
  } else if (holds(SNAPSHOT_ISOLATION)) {
    level = {"snapshot isolation", SNAPSHOT_ISOLATION, every};
  } else if (holds(LOCKING_REPEATABLE_READ)) {
    level = {"locking repeatable read", LOCKING_REPEATABLE_READ, every};
  } else {
    level = {"read committed", READ_COMMITTED, united(SNAPSHOT_ISOLATION, LOCKING_REPEATABLE_READ)};
  }

  Names beyond;   // prevented, though the level does not require it
  Names missing;  // not prevented, though a level just above requires it
  for (const std::string& name : prevented) {
    if (level.required.count(name) == 0) beyond.insert(name);
  }
  for (const std::string& name : level.above) {
    if (level.required.count(name) == 0 && allowed.count(name) != 0) missing.insert(name);
  }
  std::vector<std::string> notes;
  if (!beyond.empty()) {
    std::string note = "prevents " + listed(beyond);
    if (!missing.empty()) note += " but allows " + listed(missing);
    notes.push_back(note);
  }
  if (!undecided.empty()) notes.push_back("undecided: " + listed(undecided));
  std::string text = level.name;
  for (size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? " (" : "; ") + notes[i];
  if (!notes.empty()) text += ")";
  return text;
}

}  // namespace isolation

/*
 * Feeds isolation_verdict hand-written sets of allowed and undecided anomalies and compares the
 * whole text it returns, so the level's name, the notes in parentheses and the order of names in
 * them are all pinned. A single test walks a constant table; no server or case file takes part.
 */
#include "isolation/isolation_levels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace isolation {

namespace {

// One row of the table: the two input sets and the exact text expected. A catalogue name in
// neither set counts as prevented, so a row lists only what was not.
struct VerdictCase {
  const char* what;
  std::set<std::string> allowed;
  std::set<std::string> undecided;
  const char* verdict;
};

// In the row that allows PMP-write, G2-item, G2 and read-only, snapshot isolation fails on
// PMP-write and locking repeatable read on G2-item, which leaves read committed; G2 is absent from
// its "but allows" list because neither middle level requires it. With OTV undecided, read
// committed fails too, yet OTV appears only after "undecided:", as the "but allows" part names
// allowed anomalies alone. Names come in catalogue order, hence PMP before P4.
const VerdictCase VERDICT_CASES[] = {
    {"nothing allowed", {}, {}, "serializable"},
    {"everything allowed",
     {"G0", "G1a", "G1b", "G1c", "OTV", "PMP", "PMP-write", "P4", "G-single", "G-single-predicate",
      "G-single-write", "G2-item", "G2", "read-only"},
     {},
     "below read uncommitted"},
    {"no isolation, single-statement transactions still atomic",
     {"G0", "G1a", "G1b", "G1c", "OTV", "PMP", "P4", "G-single", "G-single-predicate",
      "G-single-write", "G2-item", "G2", "read-only"},
     {},
     "below read uncommitted (prevents PMP-write but allows G0)"},
    {"G0 prevented, an intermediate read allowed, lost updates prevented",
     {"G1b", "PMP", "PMP-write", "G-single", "G-single-predicate", "G-single-write", "G2-item",
      "G2", "read-only"},
     {},
     "read uncommitted (prevents G1a, G1c, OTV, P4 but allows G1b)"},
    {"read uncommitted exactly",
     {"G1a", "G1b", "G1c", "OTV", "PMP", "PMP-write", "P4", "G-single", "G-single-predicate",
      "G-single-write", "G2-item", "G2", "read-only"},
     {},
     "read uncommitted"},
    {"PostgreSQL's read committed",
     {"PMP", "PMP-write", "P4", "G-single", "G-single-predicate", "G-single-write", "G2-item", "G2",
      "read-only"},
     {},
     "read committed"},
    {"read committed with lost updates prevented",
     {"PMP", "PMP-write", "G-single", "G-single-predicate", "G-single-write", "G2-item", "G2",
      "read-only"},
     {},
     "read committed (prevents P4 but allows PMP, PMP-write, G-single, G-single-predicate, "
     "G-single-write, G2-item, read-only)"},
    {"snapshot isolation missing one predicate case",
     {"PMP-write", "G2-item", "G2", "read-only"},
     {},
     "read committed (prevents PMP, P4, G-single, G-single-predicate, G-single-write but allows "
     "PMP-write, G2-item, read-only)"},
    {"PostgreSQL's repeatable read", {"G2-item", "G2", "read-only"}, {}, "snapshot isolation"},
    {"snapshot isolation that prevents write skew on items",
     {"G2", "read-only"},
     {},
     "snapshot isolation (prevents G2-item but allows G2, read-only)"},
    {"locking repeatable read", {"PMP", "PMP-write", "G2"}, {}, "locking repeatable read"},
    {"both middle levels", {"G2"}, {}, "snapshot isolation and locking repeatable read"},
    {"an undecided anomaly the level does not need",
     {"G2-item", "read-only"},
     {"G2"},
     "snapshot isolation (undecided: G2)"},
    {"an undecided anomaly counts as not prevented",
     {"PMP", "PMP-write", "P4", "G-single", "G-single-predicate", "G-single-write", "G2-item", "G2",
      "read-only"},
     {"OTV"},
     "read uncommitted (prevents G1a, G1b, G1c; undecided: OTV)"},
    {"an undecided G0",
     {},
     {"G0"},
     "below read uncommitted (prevents G1a, G1b, G1c, OTV, PMP, "
     "PMP-write, P4, G-single, G-single-predicate, G-single-write, G2-item, G2, read-only; "
     "undecided: G0)"},
};

TEST(IsolationLevelsTest, VerdictFromTheAllowedAnomalies) {
  for (const VerdictCase& c : VERDICT_CASES) {
    // The what text names the failing row, since all of them share this line.
    EXPECT_EQ(isolation_verdict(c.allowed, c.undecided), c.verdict) << c.what;
  }
}

}  // namespace

}  // namespace isolation

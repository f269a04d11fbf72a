// conctest-stress against a server of each isolation design (designserver --design NAME): each
// shows the classes its design allows and none of those it rules out. The expectations follow
// from the designs' definitions, not from a run:
//
// - two-phase-locking: every transaction holds its locks to its end, so the history is
//   serializable in the order of the commits, and, as a commit is answered only after it is done,
//   strictly so (--strict): nothing at all. Deadlocks are refused and end as aborts.
// - snapshot-fcw: a transaction reads the state committed before its first statement, and a
//   committed ww or wr edge Ti -> Tj means Ti committed before Tj's snapshot, an rw edge Ti -> Tj
//   that Tj committed after Ti's snapshot. A cycle with at most one rw edge would then order a
//   snapshot before itself: no G0, G1c or G-single; G1a and G1b cannot show (writes stay private
//   until commit); two rw edges in a row can (G2-item, write skew), and at this contention do.
// - snapshot-lww: the same snapshot reads, but the later of two concurrent appends to a key
//   writes its own snapshot's list over the other's: a lost update. In Adya's terms it is the
//   G-single T2 -rw-> T1 -ww-> T2, but here the check never sees that cycle: the lost append is in
//   no list read after the overwrite, so the key's order (its longest list read) leaves it out
//   and no edge reaches its writer. What shows instead is a committed read of the list with the
//   lost append, which is not a prefix of the key's order: an inconsistent read. The argument of
//   snapshot-fcw holds for every edge the check draws (a list read or overwritten always comes
//   from a snapshot), so no G0, G1c or G-single either; G2-item does show.
// - read-committed-locks: reads see the latest committed state and writes hold row locks to the
//   end, so every ww and wr edge goes forward in commit order: no G0, G1a, G1b, G1c and no
//   inconsistent read; two reads of one transaction may see different states (G-single, read
//   skew), and at this contention do.
// - no-isolation: writes go into the shared state at once and a rollback puts old lists back:
//   reads of aborted appends (G1a) and interleaved writes (G0, or G1c where reads join them).
//
// The register workload sees less (docs/conctest-stress.md, "What register cannot see"): no ww
// edges, so no G0 and no lost update at all; only what is sound for it is asserted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace stress {

namespace {

// The classes as conctest-stress names them.
const std::vector<std::string> ALL_CLASSES = {"inconsistent read", "G0",     "G1a", "G1b", "G1c",
                                              "G-single",          "G2-item"};

struct DesignCase {
  const char* name;
  const char* design;
  const char* workload;
  bool strict;
  int status;                       // the exit status: 0 no anomaly, 4 anomalies, -1 either
  std::vector<std::string> shows;   // each of these classes at least once
  std::vector<std::string> groups;  // at least one of these (for "G0 or G1c")
  std::vector<std::string> never;   // none of these
  const char* reply = "";           // a text some reply holds (the design's refusals at work)
};

// The anomalies of one class in the --json file, real-time or not.
size_t count_class(const std::string& json, const std::string& name) {
  const std::string needle = "{\"class\":\"" + name + "\"";
  size_t count = 0;
  for (size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

class StressDesignsTest : public testing::TestWithParam<DesignCase> {};

TEST_P(StressDesignsTest, ShowsWhatTheDesignAllowsAndNothingElse) {
  const DesignCase& c = GetParam();
  test_support::TempDir dir;
  const std::string json = dir.file("r.json"), history = dir.file("h.jsonl");
  const std::string server =
      std::string(DESIGN_SERVER_PATH) + " --design " + c.design + " -s {socket}";
  std::vector<std::string> argv = {STRESS_PATH, "--server",  server,       "--txns",   "2000",
                                   "--seed",    "7",         "--workload", c.workload, "--json",
                                   json,        "--history", history};
  if (c.strict) argv.push_back("--strict");
  test_support::ChildProcess child;
  ASSERT_TRUE(child.start(argv));
  const int status = child.wait(120'000);
  const std::string out = child.standard_output() + child.standard_error();
  if (c.status >= 0) {
    ASSERT_EQ(status, c.status) << out;
  } else {
    ASSERT_TRUE(status == 0 || status == 4) << status << "\n" << out;
  }
  const std::string report = test_support::read_file(json);
  ASSERT_NE(report.find("\"transactions\":2000,"), std::string::npos) << report.substr(0, 300);
  for (const std::string& name : c.shows) {
    EXPECT_GT(count_class(report, name), 0u) << name << " expected\n" << out;
  }
  if (!c.groups.empty()) {
    size_t found = 0;
    for (const std::string& name : c.groups) found += count_class(report, name);
    EXPECT_GT(found, 0u) << "one of " << c.groups.front() << "... expected\n" << out;
  }
  for (const std::string& name : c.never) {
    EXPECT_EQ(count_class(report, name), 0u) << name << " is ruled out by the design\n" << out;
  }
  EXPECT_NE(test_support::read_file(history).find(c.reply), std::string::npos) << c.reply;
}

INSTANTIATE_TEST_SUITE_P(
    EveryDesign, StressDesignsTest,
    testing::Values(
        DesignCase{"TwoPhaseLockingAppend",
                   "two-phase-locking",
                   "append",
                   true,
                   0,
                   {},
                   {},
                   ALL_CLASSES,
                   "deadlock detected"},
        DesignCase{"SnapshotFirstCommitterWinsAppend",
                   "snapshot-fcw",
                   "append",
                   false,
                   4,
                   {"G2-item"},
                   {},
                   {"inconsistent read", "G0", "G1a", "G1b", "G1c", "G-single"},
                   "could not serialize access"},
        DesignCase{"SnapshotLastWriterWinsAppend",
                   "snapshot-lww",
                   "append",
                   false,
                   4,
                   {"inconsistent read", "G2-item"},
                   {},
                   {"G0", "G1a", "G1b", "G1c", "G-single"}},
        DesignCase{"ReadCommittedLocksAppend",
                   "read-committed-locks",
                   "append",
                   false,
                   4,
                   {"G-single"},
                   {},
                   {"inconsistent read", "G0", "G1a", "G1b", "G1c"}},
        DesignCase{
            "NoIsolationAppend", "no-isolation", "append", false, 4, {"G1a"}, {"G0", "G1c"}, {}},
        // Register: a strict two-phase-locking history is still clean; the snapshot designs'
        // G2-item and read committed's G-single need reads of keys not yet written, so they are
        // possible but not asserted; a lost update (snapshot-lww) is invisible.
        DesignCase{"TwoPhaseLockingRegister",
                   "two-phase-locking",
                   "register",
                   true,
                   0,
                   {},
                   {},
                   ALL_CLASSES},
        DesignCase{"SnapshotFirstCommitterWinsRegister",
                   "snapshot-fcw",
                   "register",
                   false,
                   -1,
                   {},
                   {},
                   {"inconsistent read", "G1a", "G1b", "G1c", "G-single"}},
        DesignCase{"SnapshotLastWriterWinsRegister",
                   "snapshot-lww",
                   "register",
                   false,
                   -1,
                   {},
                   {},
                   {"inconsistent read", "G1a", "G1b", "G1c", "G-single"}},
        DesignCase{"ReadCommittedLocksRegister",
                   "read-committed-locks",
                   "register",
                   false,
                   -1,
                   {},
                   {},
                   {"inconsistent read", "G1a", "G1b", "G1c"}},
        DesignCase{"NoIsolationRegister", "no-isolation", "register", false, 4, {"G1a"}, {}, {}}),
    [](const testing::TestParamInfo<DesignCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace stress

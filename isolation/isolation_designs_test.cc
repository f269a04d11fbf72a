// conctest-isolation on designserver, one server per isolation design, with its blocked probe:
// each design gets the verdict and the anomaly lines it is built for, a locking server is decided
// (no test undecided), a run that is not serializable for another reason does not count as the
// case's anomaly, and a permutation that cannot run as written is reported as such at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace isolation {

namespace {

using test_support::ChildProcess;
using test_support::TempDir;

struct ProgramRun {
  int status = -1;
  std::string output;
  std::string error;
};

// conctest-isolation with a fresh designserver of design per run and replay (and with its blocked
// probe unless told otherwise), with extra arguments.
ProgramRun run_on_design(const std::string& design, const std::vector<std::string>& extra,
                         bool probe = true) {
  std::vector<std::string> argv = {
      ISOLATION_PATH, "--server",
      std::string(DESIGN_SERVER_PATH) + " --design " + design + " -s {socket}", "-w", "100"};
  if (probe) {
    argv.insert(argv.end(), {"--blocked", "show blocked {id}", "--session-id", "show session"});
  }
  argv.insert(argv.end(), extra.begin(), extra.end());
  ChildProcess program;
  ProgramRun run;
  EXPECT_TRUE(program.start(argv));
  run.status = program.wait();
  run.output = program.standard_output();
  run.error = program.standard_error();
  return run;
}

struct DesignTable {
  const char* design;
  const char* table;
};

const DesignTable DESIGNS[] = {
    // Strict two-phase locking: every anomaly prevented by a lock wait (and a deadlock refused).
    {"two-phase-locking",
     "G0 prevented (a step waited and a transaction was aborted)\n"
     "G1a prevented (a step waited)\n"
     "G1b prevented (a step waited)\n"
     "G1c prevented (a step waited and a transaction was aborted)\n"
     "OTV prevented (a step waited)\n"
     "PMP prevented (a step waited)\n"
     "PMP-write prevented (a step waited)\n"
     "P4 prevented (a step waited and a transaction was aborted)\n"
     "G-single prevented (a step waited)\n"
     "G-single-predicate prevented (a step waited)\n"
     "G-single-write prevented (a step waited and a transaction was aborted)\n"
     "G2-item prevented (a step waited and a transaction was aborted)\n"
     "G2 prevented (a step waited and a transaction was aborted)\n"
     "read-only prevented (a step waited)\n"
     "verdict: serializable\n"},
    // Snapshot isolation, first committer wins: write skew and the read-only anomaly allowed.
    {"snapshot-fcw",
     "G0 prevented (a transaction was aborted)\n"
     "G1a prevented (the reads were consistent)\n"
     "G1b prevented (the reads were consistent)\n"
     "G1c prevented (a transaction was aborted)\n"
     "OTV prevented (a transaction was aborted)\n"
     "PMP prevented (the reads were consistent)\n"
     "PMP-write prevented (a transaction was aborted)\n"
     "P4 prevented (a transaction was aborted)\n"
     "G-single prevented (the reads were consistent)\n"
     "G-single-predicate prevented (the reads were consistent)\n"
     "G-single-write prevented (a transaction was aborted)\n"
     "G2-item ALLOWED\n"
     "G2 ALLOWED\n"
     "read-only ALLOWED\n"
     "verdict: snapshot isolation\n"},
    // Snapshot reads, last writer wins: the lost update is allowed and is P4, not G1c.
    {"snapshot-lww",
     "G0 prevented (the reads were consistent)\n"
     "G1a prevented (the reads were consistent)\n"
     "G1b prevented (the reads were consistent)\n"
     "G1c prevented (the run was not serializable in another way: no serial order of t1, "
     "t2, check gives the replies seen)\n"
     "OTV prevented (the reads were consistent)\n"
     "PMP prevented (the reads were consistent)\n"
     "PMP-write prevented (the reads were consistent)\n"
     "P4 ALLOWED\n"
     "G-single prevented (the reads were consistent)\n"
     "G-single-predicate prevented (the reads were consistent)\n"
     "G-single-write prevented (the run was not serializable in another way: no serial "
     "order of t1, t2, check gives the replies seen)\n"
     "G2-item ALLOWED\n"
     "G2 ALLOWED\n"
     "read-only ALLOWED\n"
     "verdict: read committed (prevents PMP, PMP-write, G-single, G-single-predicate, "
     "G-single-write but allows P4, G2-item, read-only)\n"},
    // Read committed with row write locks.
    {"read-committed-locks",
     "G0 prevented (a step waited and a transaction was aborted)\n"
     "G1a prevented (the reads were consistent)\n"
     "G1b prevented (the reads were consistent)\n"
     "G1c prevented (a step waited)\n"
     "OTV prevented (the run was not serializable in another way: no serial order of t1, "
     "t2, t3, check gives the replies seen)\n"
     "PMP ALLOWED\n"
     "PMP-write prevented (a step waited)\n"
     "P4 ALLOWED\n"
     "G-single ALLOWED\n"
     "G-single-predicate ALLOWED\n"
     "G-single-write ALLOWED\n"
     "G2-item ALLOWED\n"
     "G2 ALLOWED\n"
     "read-only ALLOWED\n"
     "verdict: read committed (prevents PMP-write but allows PMP, P4, G-single, "
     "G-single-predicate, G-single-write, G2-item, read-only)\n"},
    // Dirty reads and dirty writes.
    {"no-isolation",
     "G0 ALLOWED\n"
     "G1a ALLOWED\n"
     "G1b ALLOWED\n"
     "G1c ALLOWED\n"
     "OTV ALLOWED\n"
     "PMP ALLOWED\n"
     "PMP-write prevented (the reads were consistent)\n"
     "P4 ALLOWED\n"
     "G-single ALLOWED\n"
     "G-single-predicate ALLOWED\n"
     "G-single-write ALLOWED\n"
     "G2-item ALLOWED\n"
     "G2 ALLOWED\n"
     "read-only ALLOWED\n"
     "verdict: below read uncommitted (prevents PMP-write but allows G0)\n"},
};

void PrintTo(const DesignTable& design, std::ostream* out) { *out << design.design; }

class IsolationDesignTest : public ::testing::TestWithParam<DesignTable> {};

TEST_P(IsolationDesignTest, GetsTheVerdictOfItsDesign) {
  ProgramRun run = run_on_design(GetParam().design, {});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, GetParam().table);
  EXPECT_EQ(run.error, "");
}

INSTANTIATE_TEST_SUITE_P(Designs, IsolationDesignTest, ::testing::ValuesIn(DESIGNS),
                         [](const ::testing::TestParamInfo<DesignTable>& info) {
                           std::string name = info.param.design;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// The catalogue copied into a directory of its own, with G-single's lock-wait variant left out.
class WithoutVariant {
 public:
  WithoutVariant() {
    for (const auto& entry : std::filesystem::directory_iterator(CATALOGUE_DIR)) {
      std::filesystem::copy_file(entry.path(), dir_.file(entry.path().filename().string()));
    }
    const std::string path = dir_.file("G-single.spec");
    std::string text = test_support::read_file(path);
    const std::string variant =
        "permutation t1_read_1 t2_write_1 t1_read_2 t1_commit t2_write_2 t2_commit check\n";
    const size_t at = text.find(variant);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.erase(at, variant.size());
    test_support::write_file(path, text);
  }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// On the locking server G-single's first permutation cannot run (t2's first write waits for t1's
// read lock, and t2's second write is next): said at once, and without its variant the test has
// nothing left to decide it.
TEST(IsolationDesignProbeTest, APermutationThatCannotRunIsReportedAtOnce) {
  WithoutVariant catalogue;
  ProgramRun run = run_on_design("two-phase-locking", {"--catalogue", catalogue.path(), "-v"});
  EXPECT_EQ(run.status, 3) << run.error;
  EXPECT_NE(run.output.find("... step t2_write_1 not runnable\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\nG-single undecided (no permutation was runnable: step t2_write_1 "
                            "waits on a lock while its session's next step is due)\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(
      run.output.find("\nverdict: read committed (prevents PMP, PMP-write, P4, "
                      "G-single-predicate, G-single-write, G2-item, G2, read-only; undecided: "
                      "G-single)\n"),
      std::string::npos)
      << run.output;
}

// conctest itself says so on standard error, in one line, and the run is incomplete.
TEST(IsolationDesignProbeTest, ConctestSaysAPermutationIsNotRunnable) {
  WithoutVariant catalogue;
  TempDir out;
  ChildProcess program;
  ASSERT_TRUE(
      program.start({CONCTEST_PATH, "-w", "100", "-t", "--blocked", "show blocked {id}",
                     "--session-id", "show session", "--server",
                     std::string(DESIGN_SERVER_PATH) + " --design two-phase-locking -s {socket}",
                     catalogue.path() + "/G-single.spec", out.file("out.txt")}));
  EXPECT_EQ(program.wait(), 3);
  EXPECT_EQ(program.standard_error(),
            "conctest: permutation 1: not runnable: step t2_write_1 waits on a lock while its "
            "session's next step is due\n");
}

// Without the probe the rule of time holds: the same permutation is given up after the give-up
// limit (the larger of 20 x MS and 2 s), as for any server.
TEST(IsolationDesignProbeTest, WithoutTheProbeAStuckPermutationIsGivenUp) {
  WithoutVariant catalogue;
  TempDir out;
  ChildProcess program;
  ASSERT_TRUE(program.start({CONCTEST_PATH, "-w", "100", "-t", "--server",
                             std::string(DESIGN_SERVER_PATH) +
                                 " --design two-phase-locking -s {socket}",
                             catalogue.path() + "/G-single.spec", out.file("out.txt")}));
  EXPECT_EQ(program.wait(), 3);
  EXPECT_EQ(program.standard_error(),
            "conctest: permutation 1: gave up waiting for t2_write_1 after 2000 ms without a "
            "reply; not run: t2_write_2, t2_commit, t1_read_2, t1_commit, check\n");
}

}  // namespace

}  // namespace isolation

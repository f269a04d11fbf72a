// conctest-crash end to end: each finding class shown on a server with that fault planted, and
// nothing found on refserver -d; the kill lands while statements are in flight; the exit
// statuses; an interrupt stops the server and removes the data directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/whole_file.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace {

const std::string CRASH = CRASH_PATH;
const std::string REFSERVER = std::string(REFSERVER_PATH) + " -s {socket} -d {dir}/db";
const std::string NO_ISOLATION = std::string(NO_ISOLATION_PATH) + " -s {socket} -d {dir}/db";
const std::string EARLY_ACK =
    std::string(FAULT_SERVER_PATH) + " -s {socket} -d {dir}/db --fault early-ack";
const std::string NO_SYNC =
    std::string(FAULT_SERVER_PATH) + " -s {socket} -d {dir}/db --fault no-sync";
const std::string FORGET_OLD =
    std::string(FAULT_SERVER_PATH) + " -s {socket} -d {dir}/db --fault forget-old";

struct CrashRun {
  int status = -1;
  std::string output;
  std::string error;
  std::string json;
};

// Runs conctest-crash with a short workload per cycle, its data directory under a temporary
// directory of the test that must be empty again afterwards.
CrashRun run_crash(const std::string& server, std::vector<std::string> extra) {
  test_support::TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  std::vector<std::string> argv = {
      CRASH,    "--server", server,   "--min-ms",          "20", "--max-ms", "60",
      "--seed", "7",        "--json", tmp.file("out.json")};
  argv.insert(argv.end(), extra.begin(), extra.end());
  test_support::ChildProcess crash;
  CrashRun run;
  EXPECT_TRUE(crash.start(argv));
  run.status = crash.wait(120'000);
  run.output = crash.standard_output();
  run.error = crash.standard_error();
  bool found = false;
  EXPECT_TRUE(common::read_whole_file(tmp.file("out.json"), run.json, found).ok() || !found);
  std::filesystem::remove(tmp.file("out.json"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the data directory was left behind";
  unsetenv("TMPDIR");
  return run;
}

// The count of a finding class in the summary line ("0 lost, 3 partial, ...").
long summary_count(const std::string& output, const std::string& name) {
  std::smatch match;
  std::regex pattern("kills?, [0-9,]+ acknowledged commits, .*?([0-9,]+) " + name);
  if (!std::regex_search(output, match, pattern)) return -1;
  std::string digits = match[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return std::stol(digits);
}

// The "N in flight" of every cycle line.
std::vector<long> in_flight_per_cycle(const std::string& output) {
  std::vector<long> counts;
  std::regex pattern(
      "\ncycle [0-9]+: killed after [0-9]+ ms, [0-9,]+ acknowledged, ([0-9]+) in flight");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    counts.push_back(std::stol((*it)[1]));
  }
  return counts;
}

TEST(CrashE2E, RefserverKeepsEverythingAndTheKillLandsInFlight) {
  CrashRun run = run_crash(REFSERVER, {"--kills", "8"});
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_NE(run.output.find("8 kills, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 0 lost, 0 partial, 0 unexpected ("), std::string::npos) << run.output;
  std::vector<long> in_flight = in_flight_per_cycle(run.output);
  ASSERT_EQ(in_flight.size(), 8u) << run.output;
  for (long count : in_flight) EXPECT_GE(count, 1) << run.output;
  for (const char* key : {"\"kills\": 8", "\"lost\": 0", "\"partial\": 0", "\"unexpected\": 0",
                          "\"invariant\": 0", "\"recovery_failures\": 0", "\"recovery_ms\": {"}) {
    EXPECT_NE(run.json.find(key), std::string::npos) << key << "\n" << run.json;
  }
}

// A server reached on TCP: {port} is a free port of 127.0.0.1, picked for every start.
TEST(CrashE2E, ServerOnAPort) {
  CrashRun run =
      run_crash(std::string(REFSERVER_PATH) + " -p {port} -d {dir}/db", {"--kills", "3"});
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_NE(run.output.find("3 kills, "), std::string::npos) << run.output;
  EXPECT_EQ(in_flight_per_cycle(run.output).size(), 3u) << run.output;
}

TEST(CrashE2E, EarlyAcknowledgedCommitsAreFoundLost) {
  CrashRun run = run_crash(EARLY_ACK, {"--kills", "8"});
  EXPECT_EQ(run.status, 4) << run.output << run.error;
  EXPECT_GT(summary_count(run.output, "lost"), 0) << run.output;
  EXPECT_NE(run.output.find("  lost: "), std::string::npos) << run.output;
  EXPECT_EQ(summary_count(run.output, "partial"), 0) << run.output;
}

// The rows of earlier cycles are read back again: by each cycle's sample, soon after a restart
// drops them, and all of them by the final check; refserver -d keeps every one.
TEST(CrashE2E, RowsOfEarlierCyclesForgottenAtARestartAreFoundLost) {
  CrashRun run = run_crash(FORGET_OLD, {"--kills", "6"});
  EXPECT_EQ(run.status, 4) << run.output << run.error;
  EXPECT_GT(summary_count(run.output, "lost"), 0) << run.output;
  EXPECT_EQ(summary_count(run.output, "partial"), 0) << run.output;
  // Seen soon: some cycle's check finds rows of the cycle before it missing, forgotten at its
  // restart. Which cycle first depends on how many rows a cycle acknowledged on a loaded machine,
  // so any will do.
  bool next_cycle = false;
  const std::regex loss("acknowledged in cycle ([0-9]+)[:,] [^\n]*at cycle ([0-9]+)'s check");
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), loss), end; it != end; ++it) {
    if (std::stoi((*it)[2]) == std::stoi((*it)[1]) + 1) next_cycle = true;
  }
  EXPECT_TRUE(next_cycle) << "no cycle found the rows of the cycle before it missing\n"
                          << run.output;
  std::smatch final_line;
  ASSERT_TRUE(std::regex_search(
      run.output, final_line,
      std::regex("\nfinal check: ([0-9,]+) rows of earlier cycles read back, ([0-9,]+) lost\n")))
      << run.output;
  EXPECT_NE(final_line[2], "0") << run.output;
  EXPECT_TRUE(std::regex_search(run.json, std::regex("\"lost\": \\[\"(log insert|group) ")))
      << run.json;
}

TEST(CrashE2E, RefserverKeepsTheRowsOfEarlierCycles) {
  CrashRun run = run_crash(REFSERVER, {"--kills", "4"});
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  std::smatch final_line;
  ASSERT_TRUE(std::regex_search(
      run.output, final_line,
      std::regex("\nfinal check: ([0-9,]+) rows of earlier cycles read back, 0 lost\n")))
      << run.output;
  EXPECT_NE(final_line[1], "0") << run.output;
}

TEST(CrashE2E, StatementByStatementTransactionsAreFoundPartial) {
  CrashRun run = run_crash(NO_ISOLATION, {"--kills", "8"});
  EXPECT_EQ(run.status, 4) << run.output << run.error;
  EXPECT_GT(summary_count(run.output, "partial"), 0) << run.output;
  EXPECT_EQ(summary_count(run.output, "lost"), 0) << run.output;
  EXPECT_NE(run.json.find("\"partial\": [\""), std::string::npos) << run.json;
}

TEST(CrashE2E, NoSyncServerKeepsEverythingUnderPlainKills) {
  CrashRun run = run_crash(NO_SYNC, {"--kills", "8"});
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_NE(run.output.find(" 0 lost, 0 partial, 0 unexpected ("), std::string::npos) << run.output;
}

// Why --power-loss cannot run here ("" when it can): no /dev/fuse, no right to mount, or a build
// without libfuse3. Found once by a run whose server never starts: with a mount it fails for
// that, and without one for the mount.
const std::string& power_loss_unavailable() {
  static const std::string reason = [] {
    test_support::ChildProcess probe;
    if (!probe.start({CRASH, "--server", "exit 3 {socket} {dir}", "--power-loss"})) {
      return std::string("conctest-crash did not start");
    }
    probe.wait();
    std::string error = probe.standard_error();
    return error.find("--power-loss") != std::string::npos ? error : std::string();
  }();
  return reason;
}

#define SKIP_WITHOUT_POWER_LOSS()                                                 \
  if (!power_loss_unavailable().empty()) {                                        \
    GTEST_SKIP() << "--power-loss cannot run here: " << power_loss_unavailable(); \
  }

TEST(CrashE2E, RefserverKeepsEverythingThroughPowerLoss) {
  SKIP_WITHOUT_POWER_LOSS();
  CrashRun run = run_crash(REFSERVER, {"--kills", "5", "--power-loss"});
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_NE(run.output.find("5 kills, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 0 lost, 0 partial, 0 unexpected ("), std::string::npos) << run.output;
}

TEST(CrashE2E, RefserverKeepsEverythingThroughTornWrites) {
  SKIP_WITHOUT_POWER_LOSS();
  CrashRun run = run_crash(REFSERVER, {"--kills", "5", "--power-loss", "--torn"});
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_NE(run.output.find(" 0 lost, 0 partial, 0 unexpected ("), std::string::npos) << run.output;
}

TEST(CrashE2E, NoSyncServerLosesCommitsThroughPowerLoss) {
  SKIP_WITHOUT_POWER_LOSS();
  CrashRun run = run_crash(NO_SYNC, {"--kills", "3", "--power-loss"});
  EXPECT_EQ(run.status, 4) << run.output << run.error;
  EXPECT_GT(summary_count(run.output, "lost"), 0) << run.output;
  EXPECT_EQ(summary_count(run.output, "partial"), 0) << run.output;
}

// Through the power-loss file system the planted recovery bug is found as well: its deletes are
// committed, and durable, like any other.
TEST(CrashE2E, RowsOfEarlierCyclesForgottenAreFoundLostThroughPowerLoss) {
  SKIP_WITHOUT_POWER_LOSS();
  CrashRun run = run_crash(FORGET_OLD, {"--kills", "4", "--power-loss"});
  EXPECT_EQ(run.status, 4) << run.output << run.error;
  EXPECT_GT(summary_count(run.output, "lost"), 0) << run.output;
  EXPECT_EQ(summary_count(run.output, "partial"), 0) << run.output;
}

TEST(CrashE2E, ServerThatDoesNotComeBackIsARecoveryFinding) {
  // Starts once; every restart finds the marker and ends with a line on standard error.
  const std::string once =
      "if test -e {dir}/started; then echo recovery refused >&2; exit 3; fi; "
      "touch {dir}/started; exec " +
      REFSERVER;
  CrashRun run = run_crash(once, {"--kills", "3", "--recovery-timeout", "5"});
  EXPECT_EQ(run.status, 4) << run.output << run.error;
  EXPECT_NE(run.output.find("did not recover"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("recovery refused"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("1 kill, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("1 recovery failure"), std::string::npos) << run.output;
}

TEST(CrashE2E, ServerThatNeverStartsCannotRun) {
  CrashRun run = run_crash("exit 5 {socket} {dir}", {"--kills", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error.rfind("conctest-crash: the server did not start: ", 0), 0u) << run.error;
}

// A report that cannot be written (a full device here; a closed pipe alike) ends the run at
// once, with its server stopped and its data directory removed.
TEST(CrashE2E, UnwritableReportStopsTheRun) {
  test_support::TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  test_support::ChildProcess crash;
  test_support::ChildOptions options;
  options.stdout_path = "/dev/full";
  ASSERT_TRUE(crash.start(
      {CRASH, "--server", REFSERVER, "--kills", "1000", "--min-ms", "20", "--max-ms", "40"},
      options));
  unsetenv("TMPDIR");
  EXPECT_EQ(crash.wait(), 1);
  EXPECT_EQ(crash.standard_error(),
            "conctest-crash: cannot write the report to standard output: No space left on "
            "device\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(CrashE2E, BadCommandLine) {
  test_support::ChildProcess crash;
  ASSERT_TRUE(crash.start({CRASH, "--server", "refserver -s {socket}"}));
  EXPECT_EQ(crash.wait(), 2);
  EXPECT_EQ(crash.standard_error(),
            "conctest-crash: the --server command must hold {dir}, the data directory kept "
            "across restarts (see conctest-crash --help)\n");
}

// The final check's line of a run that lost nothing, at the start of a line: after the line of
// the cycle under way at the signal, or of the last cycle when the signal came between two.
const std::regex FINAL_CHECK_CLEAN(
    "(^|\n)final check: [1-9][0-9,]* rows of earlier cycles read back, 0 lost\n");

// Reads crash's cycle lines until one acknowledged a commit (a loaded machine may kill the first
// cycles before any), so that the final check has rows of earlier cycles to read back. False
// when 50 cycles pass without one.
bool read_until_a_cycle_acknowledged(test_support::ChildProcess& crash) {
  static const std::regex ACKNOWLEDGED(
      "^cycle [0-9]+: killed after [0-9]+ ms, [1-9][0-9]* acknowledged");
  for (int cycle = 1; cycle <= 50; ++cycle) {
    std::string line = crash.read_stdout_line();
    if (line.rfind("cycle ", 0) != 0) return false;
    if (std::regex_search(line, ACKNOWLEDGED)) return true;
  }
  return false;
}

// True when something is mounted at a path under directory.
bool mounted_under(const std::string& directory) {
  std::string mounts;
  bool found = false;
  EXPECT_TRUE(common::read_whole_file("/proc/self/mounts", mounts, found).ok());
  return mounts.find(" " + directory + "/") != std::string::npos;
}

class CrashInterrupt : public testing::TestWithParam<bool> {};

TEST_P(CrashInterrupt, StopsTheServerUnmountsAndRemovesTheDirectory) {
  const bool power_loss = GetParam();
  if (power_loss) {
    SKIP_WITHOUT_POWER_LOSS();
  }
  test_support::TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  test_support::ChildProcess crash;
  std::vector<std::string> argv = {CRASH,      "--server", REFSERVER,  "--kills", "1000",
                                   "--min-ms", "20",       "--max-ms", "40"};
  if (power_loss) argv.push_back("--power-loss");
  ASSERT_TRUE(crash.start(argv));
  unsetenv("TMPDIR");
  ASSERT_EQ(crash.read_stdout_line().rfind("seed ", 0), 0u);
  ASSERT_TRUE(read_until_a_cycle_acknowledged(crash));
  if (power_loss) {
    EXPECT_TRUE(mounted_under(tmp.path()));
  }
  // SIGTERM here; SIGINT and SIGHUP in the test below.
  crash.send_signal(SIGTERM);
  EXPECT_EQ(crash.wait(), 128 + SIGTERM);
  EXPECT_NE(crash.standard_error().find("conctest-crash: interrupted; "), std::string::npos);
  // The cycle under way ends, then every row acknowledged so far is read back before the stop.
  EXPECT_TRUE(std::regex_search(crash.standard_output(), FINAL_CHECK_CLEAN))
      << crash.standard_output();
  EXPECT_FALSE(mounted_under(tmp.path()));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()))
      << "left: " << std::filesystem::directory_iterator(tmp.path())->path();
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashInterrupt, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PowerLoss" : "PlainKills");
                         });

// SIGINT (Ctrl-C) and SIGHUP (a closed terminal) stop the run as SIGTERM does.
class CrashInterruptSignal : public testing::TestWithParam<int> {};

TEST_P(CrashInterruptSignal, StopsTheRun) {
  test_support::TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  test_support::ChildProcess crash;
  ASSERT_TRUE(crash.start(
      {CRASH, "--server", REFSERVER, "--kills", "1000", "--min-ms", "20", "--max-ms", "40"}));
  unsetenv("TMPDIR");
  ASSERT_EQ(crash.read_stdout_line().rfind("seed ", 0), 0u);
  ASSERT_TRUE(read_until_a_cycle_acknowledged(crash));
  crash.send_signal(GetParam());
  EXPECT_EQ(crash.wait(), 128 + GetParam());
  EXPECT_NE(crash.standard_error().find("conctest-crash: interrupted; "), std::string::npos);
  EXPECT_TRUE(std::regex_search(crash.standard_output(), FINAL_CHECK_CLEAN))
      << crash.standard_output();
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashInterruptSignal, testing::Values(SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Sigint" : "Sighup");
                         });

// --keep leaves the data directory with the server's database in it, also when it lived in the
// power-loss file system's memory.
TEST_P(CrashInterrupt, KeepLeavesTheDatabase) {
  const bool power_loss = GetParam();
  if (power_loss) {
    SKIP_WITHOUT_POWER_LOSS();
  }
  test_support::TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  test_support::ChildProcess crash;
  std::vector<std::string> argv = {CRASH,      "--server", REFSERVER,  "--kills", "2",
                                   "--min-ms", "20",       "--max-ms", "40",      "--keep"};
  if (power_loss) argv.push_back("--power-loss");
  ASSERT_TRUE(crash.start(argv));
  unsetenv("TMPDIR");
  EXPECT_EQ(crash.wait(), 0) << crash.standard_error();
  std::string output = crash.standard_output();
  const std::string marker = "data directory kept: ";
  size_t at = output.find(marker);
  ASSERT_NE(at, std::string::npos) << output;
  std::string kept = output.substr(at + marker.size());
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_EQ(kept.rfind(tmp.path() + "/conctest-crash-data-", 0), 0u) << kept;
  EXPECT_GT(std::filesystem::file_size(kept + "/db"), 0u);
  EXPECT_FALSE(mounted_under(tmp.path()));
}

}  // namespace

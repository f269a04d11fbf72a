// conctest-stress end to end: refserver (SQLite) shows no anomaly, the server without isolation
// shows reads of aborted appends and write cycles; --history, --check, --json and --out agree,
// and a case written by --out is judged by conctest.

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conctest/case_reader.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace stress {

namespace {

using test_support::read_file;
using test_support::TempDir;

using Outcome = test_support::ProgramRun;

// Puts the program's own path in front, so a test lists only the options it is about. The result
// carries the exit status and both output streams, which the tests compare separately.
Outcome run_stress(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {STRESS_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv, 120'000);
}

// The summary's counts line ("committed ..."), which a run and a check of its history share.
std::string counts_of(const std::string& out) {
  // The leading newline ties the match to the start of a line, so "committed" inside other text is
  // not taken; the line can therefore not be the very first of the output. With that newline at 10
  // and the next at 50, the result is the 39 characters from 11 to 49. Without the line the result
  // is empty, so two outputs that both lack it compare equal.
  size_t at = out.find("\ncommitted ");
  if (at == std::string::npos) return "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// Returns bare names without the directory, in whatever order readdir gives. A directory that
// cannot be opened yields an empty list, which the caller has to treat as a failure itself.
std::vector<std::string> case_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      // The size test comes first because size() - 5 would wrap around for shorter names; it also
      // drops a file called just ".spec".
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".spec") == 0) names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

TEST(StressEndToEnd, RefserverShowsNoAnomaly) {
  TempDir dir;
  const std::string history = dir.file("h.jsonl");
  // The seed fixes what is drawn, but the sessions still interleave differently from run to run,
  // so the assertions hold for any interleaving.
  Outcome run = run_stress({"--server", std::string(REFSERVER_PATH) + " -s {socket}", "--txns",
                            "1500", "--seed", "3", "--history", history});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("1,500 transactions in "), std::string::npos) << run.out;
  // The "), " before the zero keeps a count such as "10 anomalies" from matching.
  EXPECT_NE(run.out.find("), 0 anomalies\n"), std::string::npos) << run.out;
  Outcome check = run_stress({"--check", history, "--strict"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(counts_of(check.out), counts_of(run.out));
  // Equality alone would also hold if both counts lines were missing, so one of them must be shown
  // to exist.
  EXPECT_NE(counts_of(run.out), "");
}

TEST(StressEndToEnd, NoIsolationShowsAbortedReadsAndWriteCycles) {
  TempDir dir;
  const std::string history = dir.file("h.jsonl"), json = dir.file("r.json");
  const std::string out = dir.file("found");
  Outcome run =
      run_stress({"--server", std::string(NO_ISOLATION_PATH) + " -s {socket}", "--txns", "1500",
                  "--seed", "3", "--history", history, "--json", json, "--out", out});
  ASSERT_EQ(run.status, 4) << run.out << run.err;
  const std::string counts = counts_of(run.out);
  // The spaces on both sides keep "G1a-realtime", which counts_line counts under its own name,
  // from passing as G1a.
  EXPECT_NE(counts.find(" G1a "), std::string::npos) << run.out;
  // Which kind of cycle appears depends on how the sessions interleave, so either class will do.
  EXPECT_TRUE(counts.find(" G0 ") != std::string::npos || counts.find(" G1c ") != std::string::npos)
      << run.out;
  // Each anomaly shown lists its transactions' statements and replies.
  EXPECT_NE(run.out.find(" (session "), std::string::npos);
  // Four spaces are the indentation anomaly_text gives a statement, so this matches a listed
  // statement of a transaction.
  EXPECT_NE(run.out.find("    update conctest_lists set v = v || ',' || '"), std::string::npos);
  EXPECT_NE(read_file(json).find("{\"class\":\"G1a\""), std::string::npos);
  Outcome check = run_stress({"--check", history});
  EXPECT_EQ(check.status, 4) << check.out << check.err;
  EXPECT_EQ(counts_of(check.out), counts_of(run.out));
  std::vector<std::string> cases = case_files(out);
  ASSERT_FALSE(cases.empty());
  std::string aborted_read;
  // Every case file must parse, whatever its class; the search for a G1a case keeps the last one
  // met, and any of them serves for the replay below.
  for (const std::string& name : cases) {
    conctest::CaseFile parsed;
    common::Status read = conctest::read_case_file(out + "/" + name, parsed);
    EXPECT_TRUE(read.ok()) << read.message();
    // rfind with position 0 can match only at the start, so this asks whether the file's first
    // line names the class.
    if (read_file(out + "/" + name).rfind("# conctest-stress: G1a: ", 0) == 0) {
      aborted_read = out + "/" + name;
    }
  }
  // A read of an aborted append replays as it ran (the server undoes nothing): the judge finds
  // it NOT serializable.
  ASSERT_NE(aborted_read, "");
  test_support::ChildProcess judge;
  ASSERT_TRUE(judge.start({CONCTEST_PATH, "-w", "200", "-t", "--judge", "--server",
                           std::string(NO_ISOLATION_PATH) + " -s {socket}", aborted_read,
                           dir.file("judged.transcript")}));
  // Waiting for the judge to end comes before reading the transcript, which could otherwise still
  // be incomplete.
  EXPECT_EQ(judge.wait(), 4) << judge.standard_error();
  EXPECT_NE(read_file(dir.file("judged.transcript")).find("judge: NOT serializable"),
            std::string::npos)
      << read_file(aborted_read);
}

TEST(StressEndToEnd, RegisterWorkloadOnNoIsolation) {
  Outcome run = run_stress({"--server", std::string(NO_ISOLATION_PATH) + " -s {socket}", "--txns",
                            "1500", "--seed", "3", "--workload", "register"});
  ASSERT_EQ(run.status, 4) << run.out << run.err;
  // Only the aborted read is required here: a value written by an aborted transaction is unique
  // and so recognisable in any read, while overwritten values reveal less of the order of writes
  // than lists do.
  EXPECT_NE(counts_of(run.out).find(" G1a "), std::string::npos) << run.out;
}

TEST(StressEndToEnd, ExitStatusesForBadLinesAndUnreachableServers) {
  // 0 lies just below the range that store_value allows for --keys, so the run ends at the command
  // line with status 2, before any server is needed.
  Outcome bad = run_stress({"--keys", "0"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "conctest-stress: bad --keys '0' (1 to 100000) (see conctest-stress --help)\n");
  TempDir dir;
  Outcome unreachable = run_stress({"-s", dir.file("none.sock"), "--txns", "10"});
  EXPECT_EQ(unreachable.status, 1);
  EXPECT_NE(unreachable.err.find("conctest-stress: cannot connect to "), std::string::npos)
      << unreachable.err;
  // A commit without a reply that no read settles leaves the history undecided.
  const std::string open_commit = dir.file("open.jsonl");
  // T2 reads key 1 as an empty list, so nothing shows whether T1's append took effect: one
  // undetermined commit less none observed leaves one open. T2 itself is committed, which keeps
  // "no transaction committed" out of the expected line.
  test_support::write_file(
      open_commit,
      "{\"conctest_stress_history\":1,\"workload\":\"append\"}\n"
      "{\"txn\":1,\"session\":1,\"outcome\":\"undetermined\",\"ops\":[[\"a\",1,1]]}\n"
      "{\"txn\":2,\"session\":2,\"outcome\":\"committed\",\"ops\":[[\"r\",1,[]]]}\n");
  Outcome undecided = run_stress({"--check", open_commit});
  EXPECT_EQ(undecided.status, 3) << undecided.out << undecided.err;
  EXPECT_NE(undecided.out.find("\nundecided: 1 commit without a reply\n"), std::string::npos)
      << undecided.out;
  Outcome missing = run_stress({"--check", dir.file("none.jsonl")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "conctest-stress: cannot read " + dir.file("none.jsonl") +
                             ": No such file or directory\n");
}

}  // namespace

}  // namespace stress

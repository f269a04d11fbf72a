// conctest --judge and --server as a user runs them, against refserver: the verdict in the
// transcript and on standard error with exit status 4, a fresh server per permutation without the
// judge giving the example's transcript, the refusal of a case without teardown on one server,
// and the command lines that are refused.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// The "{socket}" stays in the text for conctest to fill in; a --server command without it is
// refused, as RefusedCommandLines checks. The command is handed over as a single argument, spaces
// included.
std::string refserver_command() { return std::string(REFSERVER_PATH) + " -s {socket}"; }

// -w 5000: SQLite makes no statement wait, so a reply slowed by a busy machine must not show as a
// waiting step.

struct Ran {
  // conctest's exit status. The tests here expect 0 for a run that passes, 1 for a case it
  // refuses, 2 for a refused command line, 3 for an undecided verdict and 4 for a run that is not
  // serializable.
  int status;
  std::string standard_error;
};

// Runs conctest to its end with the given arguments; the caller leaves out the program path.
// Standard output is not returned, as the tests read the transcript from the output file.
Ran run_conctest(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CONCTEST_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess conctest;
  // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and so does not
  // compile in a function that returns one.
  EXPECT_TRUE(conctest.start(argv));
  int status = conctest.wait();
  return {status, conctest.standard_error()};
}

// Each session has a single step, so there are two interleavings. The value of random() differs
// from one replay to the next, so neither serial order can be expected to repeat the reply that
// was seen, and both permutations get the same verdict.
TEST(JudgeProgramTest, NotSerializableIsExitStatusFourWithTheVerdictInBothPlaces) {
  TempDir dir;
  std::string case_path = dir.file("random.case");
  ASSERT_TRUE(write_file(case_path,
                         "session s1\nstep s1_draw { select random() as r; }\n"
                         "session s2\nstep s2_one { select 1 as one; }\n"));
  std::string out = dir.file("out.txt");
  Ran ran = run_conctest(
      {"-w", "5000", "-t", "--judge", "--server", refserver_command(), case_path, out});
  EXPECT_EQ(ran.status, 4) << ran.standard_error;
  // Two interleavings, each judged; every verdict line also on standard error.
  std::string transcript = read_file(out);
  // The line holds the permutation's number, so finding both shows that the verdict was reported
  // for each one and not just once.
  for (const char* permutation : {"1", "2"}) {
    std::string line = std::string("conctest: permutation ") + permutation +
                       ": judge: NOT serializable: no serial order of s1, s2 gives the replies "
                       "seen\n";
    EXPECT_NE(ran.standard_error.find(line), std::string::npos) << ran.standard_error;
  }
  // The column name from "as r" shows that the ordinary reply is still in the transcript beside
  // the verdict.
  EXPECT_NE(transcript.find("r\n"), std::string::npos);
  // The newline in front makes sure the verdict starts a line of its own. The text stops before
  // the order's name, which is left open.
  EXPECT_NE(transcript.find("\njudge: NOT serializable: no serial order of s1, s2 gives the "
                            "replies seen\njudge: the order that went furthest: "),
            std::string::npos)
      << transcript;
  // The reply is quoted with its column name and then a value. The value is random, so the
  // expected text ends just before it.
  EXPECT_NE(transcript.find("\njudge: reply seen:\njudge:   r\njudge:   "), std::string::npos)
      << transcript;
  // The transcript ends with the last permutation's verdict.
  size_t last_permutation = transcript.rfind("permutation 2 of 2");
  // Without this check a missing heading would make the search below start at npos, where it finds
  // nothing and gives a misleading failure.
  ASSERT_NE(last_permutation, std::string::npos);
  EXPECT_NE(transcript.find("judge: reply in that order:", last_permutation), std::string::npos);
}

// One transaction of the example aborts; the judge leaves it out and replays the other two, t1 and
// then check, in the one order it needs to try.
TEST(JudgeProgramTest, SerializableIsExitStatusZero) {
  TempDir dir;
  std::string out = dir.file("out.txt");
  Ran ran = run_conctest({"-w", "5000", "-t", "--judge", "--server", refserver_command(),
                          std::string(EXAMPLES_DIR) + "/lost_update.case", out});
  EXPECT_EQ(ran.status, 0) << ran.standard_error;
  // Compared as a whole, so any additional line on standard error fails the test.
  EXPECT_EQ(ran.standard_error,
            "conctest: permutation 1: judge: serializable, as t1 then check (not replayed: 1 "
            "aborted)\n"
            "conctest: permutation 1: judge: searched 1 order, 2 transactions replayed\n");
  // The transcript must be the example's own expected file with two lines added at the end, which
  // shows that judging does not alter the run's part. Here the lines lack the "conctest:
  // permutation 1: " that they carry on standard error.
  EXPECT_EQ(read_file(out), read_file(std::string(EXAMPLES_DIR) + "/lost_update.expected") +
                                "judge: serializable, as t1 then check (not replayed: 1 aborted)\n"
                                "judge: searched 1 order, 2 transactions replayed\n");
}

// Uses --server without --judge or -w; -t alone is enough to allow it. The transcript must equal
// the example's file with nothing added.
TEST(JudgeProgramTest, AFreshServerPerPermutationWithoutTheJudge) {
  TempDir dir;
  std::string out = dir.file("out.txt");
  Ran ran = run_conctest({"-t", "--server", refserver_command(),
                          std::string(EXAMPLES_DIR) + "/write_order.case", out});
  EXPECT_EQ(ran.status, 0) << ran.standard_error;
  EXPECT_EQ(ran.standard_error, "");
  EXPECT_EQ(read_file(out), read_file(std::string(EXAMPLES_DIR) + "/write_order.expected"));
}

// Both runs share one refserver started by the test, instead of having conctest start a server
// through --server.
TEST(JudgeProgramTest, OneServerNeedsATeardownBlock) {
  TempDir dir;
  std::string socket = dir.file("refserver.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  // Waits for the server to announce its socket, so that conctest does not try to connect too
  // early. Only the start of the line is compared.
  ASSERT_EQ(server.read_stdout_line().rfind("refserver: listening on " + socket, 0), 0u);
  std::string case_path = std::string(EXAMPLES_DIR) + "/lost_update.case";
  // lost_update has no teardown block. The expected status is 1 and not 2, because the command
  // line is in order and it is the case that cannot be judged this way.
  Ran ran = run_conctest({"-w", "5000", "-t", "--judge", "-s", socket, case_path, dir.file("o")});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.standard_error,
            "conctest: " + case_path +
                ": the judge replays every serial order from the case's setup on the one server "
                "given, so the case needs a teardown block that undoes its setup (or use --server "
                "'COMMAND' for a fresh server per replay)\n");
  // With a teardown block, the same server judges it.
  Ran judged = run_conctest({"-w", "5000", "-t", "--judge", "-s", socket,
                             std::string(EXAMPLES_DIR) + "/write_order.case", dir.file("o")});
  EXPECT_EQ(judged.status, 0) << judged.standard_error;
  // The server belongs to this test, so it is asked to stop here and must then exit with status 0.
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

// t1 and t2 write rows 1 and 2 in opposite orders: on the server without isolation every reply is
// OK in either order, and only the final state (2, 1) shows that no serial order gives the run.
const char* const CROSSING_BLIND_WRITES =
    "setup { create table t (id int, v int); insert into t values (1, 0), (2, 0); }\n"
    "session t1\nstep t1_begin { begin; }\nstep t1_w1 { update t set v = 1 where id = 1; }\n"
    "step t1_w2 { update t set v = 1 where id = 2; }\nstep t1_commit { commit; }\n"
    "session t2\nstep t2_begin { begin; }\nstep t2_w2 { update t set v = 2 where id = 2; }\n"
    "step t2_w1 { update t set v = 2 where id = 1; }\nstep t2_commit { commit; }\n"
    "permutation t1_begin t2_begin t1_w1 t2_w2 t1_w2 t2_w1 t1_commit t2_commit\n";

// Judges the same case three times: without a final read, with one from the command line, and with
// one from a comment in the case file.
TEST(JudgeProgramTest, FinalReadsShowWhatTheRepliesDoNot) {
  TempDir dir;
  std::string case_path = dir.file("crossing.case");
  ASSERT_TRUE(write_file(case_path, CROSSING_BLIND_WRITES));
  const std::string server = std::string(NO_ISOLATION_SERVER_PATH) + " -s {socket}";
  std::string out = dir.file("out.txt");
  // Without --final the judge compares only the replies. Each update answers OK in any order, so
  // the run passes as serializable.
  Ran without = run_conctest({"-w", "5000", "-t", "--judge", "--server", server, case_path, out});
  EXPECT_EQ(without.status, 0) << without.standard_error;
  // Read before the next run, which writes to the same output file.
  std::string plain = read_file(out);
  Ran with = run_conctest({"-w", "5000", "-t", "--judge", "--server", server, "--final",
                           "select id, v from t order by id", case_path, out});
  // The last writes are t1's on row 2 and t2's on row 1, so the final read gives (1, 2) and (2,
  // 1). Serially, t1 then t2 would leave 2 in both rows, and t2 then t1 would leave 1 in both.
  // Neither agrees, hence status 4.
  EXPECT_EQ(with.status, 4) << with.standard_error;
  std::string judged = read_file(out);
  EXPECT_NE(judged.find("judge: NOT serializable: no serial order of t1, t2 gives the replies "
                        "seen\njudge: the order that went furthest: t1 then t2, which differs at "
                        "the final read: select id, v from t order by id\n"
                        "judge: reply seen:\njudge:   id|v\njudge:   1|2\njudge:   2|1\n"),
            std::string::npos)
      << judged;
  // The run itself is the same: only the judge's lines differ.
  EXPECT_EQ(judged.substr(0, judged.find("judge: ")), plain.substr(0, plain.find("judge: ")));
  // The same read as the case's own comment line.
  ASSERT_TRUE(write_file(
      case_path,
      std::string("# judge: final select id, v from t order by id\n") + CROSSING_BLIND_WRITES));
  // No --final here: the statement now comes from the comment line put in front of the case. The
  // case and output paths are unchanged, so the transcripts can be compared directly.
  Ran commented = run_conctest({"-w", "5000", "-t", "--judge", "--server", server, case_path, out});
  EXPECT_EQ(commented.status, 4) << commented.standard_error;
  // The whole transcript must be equal, so the comment has the same effect as the option and
  // leaves no trace of its own.
  EXPECT_EQ(read_file(out), judged);
}

// The --begin statement takes the place of the case's own begin. This server answers it with an
// error, so the judge can call the run neither serializable nor the opposite and reports status 3.
TEST(JudgeProgramTest, ABeginThatTheServerRefusesIsUndecidedAndExitStatusThree) {
  TempDir dir;
  std::string out = dir.file("out.txt");
  Ran ran = run_conctest({"-w", "5000", "-t", "--judge", "--server", refserver_command(), "--begin",
                          "begin isolation level serializable",
                          std::string(EXAMPLES_DIR) + "/lost_update.case", out});
  EXPECT_EQ(ran.status, 3) << ran.standard_error;
  // Only the start is compared; the server's wording after "ERROR: " is left open.
  EXPECT_EQ(ran.standard_error.rfind("conctest: permutation 1: judge: undecided: the begin of t1 "
                                     "was refused: ERROR: ",
                                     0),
            0u)
      << ran.standard_error;
  // The transcript must show the replaced statement under the step's own name, directly followed
  // by the server's error.
  EXPECT_NE(read_file(out).find("step t1_begin: begin isolation level serializable;\nERROR: "),
            std::string::npos);
}

struct RefusedLine {
  // Everything after the program path, as run_conctest() takes it.
  std::vector<std::string> args;
  // All of standard error, with its final newline, not just a part to look for.
  std::string message;
};

// Options that contradict or lack one another must end in status 2 and a single line. No case file
// or server is set up for "c", "o" or "/tmp/s", so the expected message has to come from checking
// the options and not from trying to use them.
TEST(JudgeProgramTest, RefusedCommandLines) {
  const RefusedLine lines[] = {
      {{"--judge", "-w", "5000", "c", "o"},
       "conctest: --judge needs -w MS and -t: it judges the waiting run, in its transcript (see "
       "conctest --help)\n"},
      {{"--judge", "-t", "c", "o"},
       "conctest: --judge needs -w MS and -t: it judges the waiting run, in its transcript (see "
       "conctest --help)\n"},
      {{"-w", "5000", "-t", "--ordered", "c", "o"},
       "conctest: --error-prefix and --ordered go with --judge only (see conctest --help)\n"},
      {{"-w", "5000", "-t", "--error-prefix", "E", "c", "o"},
       "conctest: --error-prefix and --ordered go with --judge only (see conctest --help)\n"},
      {{"-w", "5000", "-t", "--judge", "--error-prefix", "", "c", "o"},
       "conctest: --error-prefix takes a text that is not empty (see conctest --help)\n"},
      {{"--server", "x {socket}", "c", "o"},
       "conctest: --server needs the waiting run: -w MS or -t (see conctest --help)\n"},
      {{"-t", "--server", "x {socket}", "-s", "/tmp/s", "c", "o"},
       "conctest: --server and -s, -h or -p exclude one another (see conctest --help)\n"},
      {{"-t", "--server", "x", "c", "o"},
       "conctest: the --server command must hold {socket} (see conctest --help)\n"},
      {{"-w", "5000", "-t", "--final", "select 1", "c", "o"},
       "conctest: --final goes with --judge only (see conctest --help)\n"},
      {{"-w", "5000", "-t", "--strict", "c", "o"},
       "conctest: --strict goes with --judge only (see conctest --help)\n"},
      {{"-w", "5000", "-t", "--judge", "--final", " ", "c", "o"},
       "conctest: --final takes a statement, not an empty text (see conctest --help)\n"},
      {{"--begin", "begin isolation level serializable", "c", "o"},
       "conctest: --begin needs the waiting run: -w MS or -t (see conctest --help)\n"},
      {{"-t", "--begin", "", "c", "o"},
       "conctest: --begin takes a statement, not an empty text (see conctest --help)\n"},
  };
  // The checks in the loop are soft, so one wrong row does not hide the others. The expected
  // message is printed with a wrong status to tell which row it was.
  for (const RefusedLine& line : lines) {
    Ran ran = run_conctest(line.args);
    EXPECT_EQ(ran.status, 2) << line.message;
    EXPECT_EQ(ran.standard_error, line.message);
  }
}

}  // namespace

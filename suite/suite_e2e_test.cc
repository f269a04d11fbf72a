// End-to-end runs of the conctest-suite program: cases read and run by the conctest library
// against fresh refservers (or one shared server), judged against expected files.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "refserver/testing/server_thread.h"
#include "suite/testing/xml_read_back.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/process_state.h"
#include "testsupport/temp_dir.h"

namespace suite {

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::process_is_gone;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// t1 reads, t2 writes 42 and t1 reads again; the teardown leaves a shared server clean.
constexpr const char* READ_WRITE_READ =
    "setup { create table t (id int, v int); insert into t values (1, 10); }\n"
    "teardown { drop table t; }\n"
    "session t1\nstep r { select v from t where id = 1; }\n"
    "session t2\nstep w { update t set v = 42 where id = 1; }\n"
    "permutation r w r\n";

// Without a teardown: a second run on the same server would fail at its setup.
constexpr const char* NO_TEARDOWN =
    "setup { create table u (id int); }\n"
    "session t1\nstep i { insert into u values (7); }\nstep s { select id from u; }\n"
    "permutation i s\n";

// Its replies differ in every replay: judged NOT serializable.
constexpr const char* RANDOM =
    "session t1\nstep r { select random() as r; }\nsession t2\nstep one { select 1; }\n"
    "permutation r one\n";

// The misspelt keyword stands on the third line, so the parser's message must point at :3:, which
// the tests look for.
constexpr const char* BROKEN = "session t1\nstep r { select 1; }\nsesion t2\npermutation r\n";

// What one finished run left: run() reads both texts after the wait, when the suite has written
// its last line.
struct SuiteRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Gives each test a directory of its own, with the cases in a subdirectory and the suite's output
// files beside it, so that a run over cases_dir() does not meet its own output.
class SuiteProgramTest : public testing::Test {
 protected:
  std::string cases_dir() const { return dir_.file("cases"); }
  std::string case_path(const std::string& name) const { return cases_dir() + "/" + name; }

  void SetUp() override { std::filesystem::create_directory(cases_dir()); }

  // Starts conctest-suite with args, its standard output and error going to files of dir_ rather
  // than pipes (a server the suite starts may hold on to what it inherits).
  bool start_suite(ChildProcess& child, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SUITE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.stdout_path = dir_.file("suite.stdout");
    options.stderr_path = dir_.file("suite.stderr");
    return child.start(argv, options);
  }

  // Runs conctest-suite with args to its end.
  SuiteRun run(const std::vector<std::string>& args) {
    ChildProcess child;
    // A non-fatal check, since googletest's ASSERT macros return without a value and this function
    // must return a SuiteRun.
    EXPECT_TRUE(start_suite(child, args));
    SuiteRun result;
    result.status = child.wait(60000);
    result.out = child.standard_output();
    result.err = child.standard_error();
    return result;
  }

  // Runs the suite of cases_dir() with a fresh refserver per case, plus args.
  SuiteRun run_on_fresh_servers(std::vector<std::string> args = {}) {
    // The command must hold {socket}: without it the suite refuses the command line with status 2,
    // as BadCommandLinesAndHelp shows.
    std::vector<std::string> all = {"--server", std::string(REFSERVER_PATH) + " -s {socket}"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(cases_dir());
    return run(all);
  }

  TempDir dir_;
};

// Started with standard output closed, it says so in one line: the exit status of a case that
// is new (1) would otherwise come without a word.
TEST_F(SuiteProgramTest, AClosedStandardOutputIsSaidInOneLine) {
  write_file(case_path("rwr.case"), READ_WRITE_READ);
  ChildProcess child;
  ChildOptions options;
  options.closed = "1";
  options.stderr_path = dir_.file("suite.stderr");
  ASSERT_TRUE(child.start(
      {SUITE_PATH, "--server", std::string(REFSERVER_PATH) + " -s {socket}", cases_dir()},
      options));
  EXPECT_EQ(child.wait(60000), 1);
  EXPECT_EQ(child.standard_error(),
            "conctest-suite: standard output is closed: the report is not shown\n");
}

// Takes two cases through the life of an expected file: new, recorded, passing, differing after an
// edit, recorded again. Each run starts fresh servers, so the table that NO_TEARDOWN leaves behind
// never meets the setup of the next run.
TEST_F(SuiteProgramTest, RecordThenPassThenMismatchWithItsDiff) {
  write_file(case_path("rwr.case"), READ_WRITE_READ);
  write_file(case_path("insert.spec"), NO_TEARDOWN);

  SuiteRun fresh = run_on_fresh_servers();
  EXPECT_EQ(fresh.status, 1) << fresh.err;
  // regex_match covers the whole output, so any extra line fails the test. The insert case is
  // reported before rwr although its file was written second: the order comes from the discovery,
  // not from the time of writing.
  EXPECT_TRUE(
      std::regex_match(fresh.out, std::regex("new insert \\(\\d+ ms\\): no expected file; --record "
                                             "accepts this transcript as \\S+/insert.expected\n"
                                             "new rwr \\(\\d+ ms\\): .*\n"
                                             "2 cases: 0 ok, 0 failed, 2 new \\(\\d+ ms\\)\n")))
      << fresh.out;
  // Without --record a new case is reported but no expected file is created for it.
  EXPECT_FALSE(std::filesystem::exists(case_path("rwr.expected")));

  SuiteRun recorded = run_on_fresh_servers({"--record"});
  EXPECT_EQ(recorded.status, 0) << recorded.out << recorded.err;
  // The comparison stops before the summary line because that line holds a running time;
  // everything ahead of it can be compared exactly.
  EXPECT_EQ(recorded.out.substr(0, recorded.out.find("2 cases")),
            "new insert: recorded " + case_path("insert.expected") + "\nnew rwr: recorded " +
                case_path("rwr.expected") + "\n");
  std::string expected = read_file(case_path("rwr.expected"));
  // The 42 is t1's second read, after t2's update. The check is fatal because the replace further
  // down would throw if the text were absent.
  ASSERT_NE(expected.find("\n42\n"), std::string::npos) << expected;

  SuiteRun passes = run_on_fresh_servers();
  EXPECT_EQ(passes.status, 0) << passes.out << passes.err;
  EXPECT_TRUE(
      std::regex_match(passes.out, std::regex("ok insert \\(\\d+ ms\\)\nok rwr \\(\\d+ ms\\)\n"
                                              "2 cases: 2 ok, 0 failed, 0 new \\(\\d+ ms\\)\n")))
      << passes.out;

  std::string broken = expected;
  // Replaces the four characters \n42\n with \n41\n. The file then claims 41 where the server
  // answers 42, which is why the diff must show -41 and +42.
  broken.replace(broken.find("\n42\n"), 4, "\n41\n");
  write_file(case_path("rwr.expected"), broken);
  SuiteRun differs = run_on_fresh_servers();
  EXPECT_EQ(differs.status, 1);
  std::string report = differs.out;
  EXPECT_TRUE(std::regex_search(report, std::regex("FAIL rwr \\(\\d+ ms\\)\n--- ")));
  EXPECT_NE(report.find(" ms)\n--- " + case_path("rwr.expected") + "\n+++ rwr (actual)\n@@ -"),
            std::string::npos)
      << report;
  // The server said nothing but its ready line, so none of its output is shown.
  EXPECT_EQ(report.find("  | "), std::string::npos) << report;
  EXPECT_NE(report.find("Failed cases:\n  rwr\n2 cases: 1 ok, 1 failed, 0 new"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\n-41\n+42\n"), std::string::npos) << report;
  // The suite's standard output is a file here, so its terminal check fails and no escape sequence
  // may appear.
  EXPECT_EQ(report.find("\033["), std::string::npos) << "no colour into a file";

  SuiteRun rerecorded = run_on_fresh_servers({"--record"});
  EXPECT_EQ(rerecorded.status, 0);
  EXPECT_NE(rerecorded.out.find("changed rwr: recorded " + case_path("rwr.expected") + "\n--- "),
            std::string::npos)
      << rerecorded.out;
  // Recording again must undo the edit byte for byte, which also shows that the transcript holds
  // nothing that varies between runs, such as times or socket paths.
  EXPECT_EQ(read_file(case_path("rwr.expected")), expected);
}

// A case that cannot run must not be recorded: its old expected file stays as it was and the exit
// status is 1, while the other case of the same run is still recorded.
TEST_F(SuiteProgramTest, CaseThatDoesNotParseFailsAloneAndKeepsRecordFromSucceeding) {
  write_file(case_path("a_broken.case"), BROKEN);
  write_file(case_path("b_good.case"), READ_WRITE_READ);
  write_file(case_path("a_broken.expected"), "anything\n");

  SuiteRun result = run_on_fresh_servers({"--record"});
  EXPECT_EQ(result.status, 1);
  // Names the file and line of the parse error, right below the FAIL line.
  EXPECT_TRUE(std::regex_search(
      result.out, std::regex("^FAIL a_broken \\(\\d+ ms\\)\n  conctest: \\S+/a_broken.case:3: ")))
      << result.out;
  EXPECT_NE(result.out.find("new b_good: recorded"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("1 new and 0 changed recorded, 1 failed"), std::string::npos);
  EXPECT_EQ(read_file(case_path("a_broken.expected")), "anything\n");
}

// Eight cases run four at a time and may finish in any order, yet the report must list them from
// c0 to c7. All of them create the same table u without dropping it, so two cases on one server
// would collide.
TEST_F(SuiteProgramTest, ParallelRunsKeepFileOrderAndEachCaseHasItsOwnServer) {
  std::vector<std::string> names;
  for (char digit = '0'; digit < '8'; ++digit) {
    // The brace list is read as two characters, giving names such as c0.
    std::string name = {'c', digit};
    names.push_back(name);
    write_file(case_path(name + ".case"), NO_TEARDOWN);  // would fail on a shared server
  }
  // This run supplies the expected files; without them the next one would report eight new cases
  // and end with status 1.
  ASSERT_EQ(run_on_fresh_servers({"--record", "-j", "4"}).status, 0);
  SuiteRun result = run_on_fresh_servers({"-j", "4"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  std::string pattern;
  // The pattern is built in name order, so a report in order of completion would not match it.
  for (const std::string& name : names) pattern += "ok " + name + " \\(\\d+ ms\\)\n";
  pattern += "8 cases: 8 ok, 0 failed, 0 new \\(\\d+ ms\\)\n";
  EXPECT_TRUE(std::regex_match(result.out, std::regex(pattern))) << result.out;
}

// Arranges one case for each kind of result: a passes, b cannot be parsed and c differs from its
// expected file.
TEST_F(SuiteProgramTest, JunitFileParsesBack) {
  write_file(case_path("a.case"), READ_WRITE_READ);
  write_file(case_path("b.case"), BROKEN);
  write_file(case_path("c.case"), NO_TEARDOWN);
  // Status 1 comes from b alone, which does not parse; a and c are recorded all the same, and the
  // next run needs those files.
  ASSERT_EQ(run_on_fresh_servers({"--record"}).status, 1);
  // Replaces c's fresh recording, so the next run counts one failure for c next to the one error
  // for b.
  write_file(case_path("c.expected"), "not what it answers\n");
  std::string junit = dir_.file("results.xml");

  SuiteRun result = run_on_fresh_servers({"--junit", junit});
  EXPECT_EQ(result.status, 1);
  XmlElement root;
  common::Status parsed = read_back_xml(read_file(junit), root);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  ASSERT_EQ(root.children.size(), 1u);
  const XmlElement& suite = root.children[0];
  EXPECT_EQ(suite.attributes.at("tests"), "3");
  EXPECT_EQ(suite.attributes.at("failures"), "1");
  EXPECT_EQ(suite.attributes.at("errors"), "1");
  ASSERT_EQ(suite.children.size(), 3u);
  EXPECT_EQ(suite.children[0].attributes.at("name"), "a");
  // A passing case is a testcase element without children; a failure or error element would be its
  // child.
  EXPECT_TRUE(suite.children[0].children.empty());
  ASSERT_EQ(suite.children[1].children.size(), 1u);
  EXPECT_EQ(suite.children[1].children[0].name, "error");
  ASSERT_EQ(suite.children[2].children.size(), 1u);
  const XmlElement& failure = suite.children[2].children[0];
  EXPECT_EQ(failure.name, "failure");
  // The line of the expected file that the transcript lacks stands in the diff with a minus sign.
  EXPECT_NE(failure.text.find("\n-not what it answers\n"), std::string::npos) << failure.text;
}

// Both cases create table t on the same server, so each setup works only because the teardown of
// the case before it dropped the table. The second run repeats them on that server, this time
// given as single files.
TEST_F(SuiteProgramTest, SharedServerGivenBySocket) {
  test_support::ServerThread server;
  write_file(case_path("a.case"), READ_WRITE_READ);
  write_file(case_path("b.case"), READ_WRITE_READ);
  ASSERT_EQ(run({"-s", server.socket_path(), "--record", cases_dir()}).status, 0);
  SuiteRun result = run({"-s", server.socket_path(), case_path("a.case"), case_path("b.case")});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // A case given as a file is named by its path without .case, whereas a case found through its
  // directory goes by the bare name, as rwr does in the first test.
  EXPECT_NE(result.out.find("ok " + case_path("a") + " ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ok " + case_path("b") + " ("), std::string::npos) << result.out;
}

TEST_F(SuiteProgramTest, ServerThatCannotStartFailsItsCaseWithItsOutput) {
  write_file(case_path("a.case"), READ_WRITE_READ);
  // The shell prints one line and exits with 3 before anything listens. The {socket} that the
  // suite demands stands behind a #, where the shell takes it for a comment.
  SuiteRun result = run({"--server", "echo cannot bind >&2; exit 3 # {socket}", cases_dir()});
  EXPECT_EQ(result.status, 1);
  // Cuts off the start of the first line, whose running time varies, so that the rest can be
  // compared exactly up to the list of failed cases.
  std::string report = result.out.substr(result.out.find(" ms)\n"));
  EXPECT_EQ(report.substr(0, report.find("Failed cases:")),
            " ms)\n  server did not start: the server ended (exit status 3) before its socket "
            "accepted connections\n  | server standard error (last lines):\n  | cannot bind\n")
      << result.out;
  // Searching backwards from position 0 finds the text only at the very start, so this tests how
  // the output begins.
  EXPECT_EQ(result.out.rfind("FAIL a (", 0), 0u) << result.out;
}

// Every bad command line must end with status 2, a message on standard error that starts with the
// program's name, and nothing on standard output.
TEST_F(SuiteProgramTest, BadCommandLinesAndHelp) {
  write_file(case_path("a.case"), READ_WRITE_READ);
  struct Bad {
    std::vector<std::string> args;
    std::string message_part;
  };
  // The order matters: the first run creates suite.stdout, so the fourth entry names a file that
  // exists and is refused for its kind. The last entry is the parent of cases_dir(), where a.case
  // lies one level down; it counts as empty because subdirectories are not searched.
  for (const Bad& bad : std::vector<Bad>{
           {{}, "no case file or directory given"},
           {{"--server", "refserver", cases_dir()}, "must hold {socket}"},
           {{cases_dir(), dir_.file("absent")}, "cannot find " + dir_.file("absent")},
           {{dir_.file("suite.stdout")}, "neither a directory nor a .case or .spec file"},
           {{dir_.path()}, "no .case or .spec files"}}) {
    SuiteRun result = run(bad.args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err.rfind("conctest-suite: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(bad.message_part), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  SuiteRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: conctest-suite ", 0), 0u);
  EXPECT_EQ(help.err, "");
}

// With the judge an expected file is optional: the verdict alone decides a case without one.
TEST_F(SuiteProgramTest, AJudgedCaseWithoutAnExpectedFilePassesOnItsVerdict) {
  write_file(case_path("plain.case"), READ_WRITE_READ);
  // A new random number in each replay means that no serial order can repeat the reply first seen,
  // so the verdict goes against this case.
  write_file(case_path("random.case"), RANDOM);
  // Neither case has an expected file; without --judge both would be reported as new, here they
  // count as 1 ok and 1 failed.
  SuiteRun judged = run_on_fresh_servers({"--judge", "-w", "5000"});
  EXPECT_EQ(judged.status, 1) << judged.err;
  EXPECT_NE(judged.out.find("ok plain ("), std::string::npos) << judged.out;
  EXPECT_NE(judged.out.find("FAIL random ("), std::string::npos) << judged.out;
  EXPECT_NE(judged.out.find("2 cases: 1 ok, 1 failed, 0 new"), std::string::npos) << judged.out;
  EXPECT_FALSE(std::ifstream(case_path("plain.expected")).good()) << "nothing is recorded";
}

// A run that tested nothing passes no judge: a begin that SQLite refuses, a final read refused.
TEST_F(SuiteProgramTest, AJudgedCaseWhoseBeginOrFinalReadIsRefusedFails) {
  write_file(case_path("plain.case"), READ_WRITE_READ);
  write_file(case_path("refused_begin.case"),
             "session s1\nstep b { begin isolation level serializable; }\n"
             "step r { select 1 as one; }\nstep c { commit; }\n");
  SuiteRun judged = run_on_fresh_servers({"--judge", "-w", "5000", "--final", "select 1 as one"});
  EXPECT_EQ(judged.status, 3) << judged.err;
  EXPECT_NE(judged.out.find("ok plain ("), std::string::npos) << judged.out;
  EXPECT_NE(judged.out.find(" ms)\n  permutation 1: judge: undecided: the begin of s1 was "
                            "refused: ERROR: "),
            std::string::npos)
      << judged.out;
  SuiteRun final_refused =
      run_on_fresh_servers({"--judge", "-w", "5000", "--final", "select v from no_such_table"});
  EXPECT_EQ(final_refused.status, 3) << final_refused.err;
  EXPECT_NE(final_refused.out.find("permutation 1: judge: undecided: the final read was refused: "
                                   "ERROR: no such table: no_such_table (select v from "
                                   "no_such_table)\n"),
            std::string::npos)
      << final_refused.out;
  EXPECT_EQ(final_refused.out.find("ok plain ("), std::string::npos) << final_refused.out;
}

TEST_F(SuiteProgramTest, JudgeOnFreshServers) {
  // Serializable with or without its expected file's judge lines; marked as an anomaly that
  // SQLite does not let happen; an anomaly not marked.
  write_file(case_path("plain.case"), READ_WRITE_READ);
  // The marker becomes the first line of the file, ahead of the setup block.
  write_file(case_path("marked.case"),
             std::string("# judge: not serializable\n") + READ_WRITE_READ);
  write_file(case_path("random.case"), RANDOM);
  // The marker ends in a space here and must still be recognised.
  write_file(case_path("marked_random.case"), std::string("# judge: not serializable \n") + RANDOM);
  ASSERT_EQ(run_on_fresh_servers({"--record"}).status, 0);  // without the judge's lines
  for (const char* name : {"random", "marked_random"}) {
    // Overwrites the two recordings with a text that no transcript can equal, so that both cases
    // differ for certain instead of by the chance of a random number.
    write_file(case_path(std::string(name) + ".expected"), "nothing like it\n");
  }
  SuiteRun judged = run_on_fresh_servers({"--judge", "-w", "5000"});
  EXPECT_EQ(judged.status, 1) << judged.err;
  // Passes although its expected file was recorded without the judge and so lacks the judge's
  // lines.
  EXPECT_NE(judged.out.find("ok plain ("), std::string::npos) << judged.out;
  // t1's first r reads 10, t2 writes 42 and t1's second r reads 42. Running t1#1, t2, t1#2 one
  // after the other gives the same replies, so the case is serializable and its marker is wrong.
  EXPECT_NE(judged.out.find(" ms)\n  the case is marked '# judge: not serializable', but "
                            "no permutation is:\n  permutation 1: judge: serializable, as t1#1 "
                            "then t2 then t1#2\n"),
            std::string::npos)
      << judged.out;
  EXPECT_NE(judged.out.find(" ms)\n  permutation 1: judge: NOT serializable: no serial "
                            "order of t1, t2 gives the replies seen\n  judge: the order that "
                            "went furthest: "),
            std::string::npos)
      << judged.out;
  // The verdict is as marked, but the transcript differs from its expected file.
  EXPECT_NE(judged.out.find("FAIL marked_random ("), std::string::npos) << judged.out;
  // A marked case with the verdict it asks for is still compared with its expected file, and fails
  // with a diff.
  EXPECT_NE(judged.out.find("+++ marked_random (actual)"), std::string::npos) << judged.out;
  // The space and bracket after the name keep this from being satisfied by the line for
  // marked_random.
  EXPECT_NE(judged.out.find("FAIL marked ("), std::string::npos) << judged.out;
  EXPECT_NE(judged.out.find("FAIL random ("), std::string::npos) << judged.out;
  EXPECT_NE(judged.out.find("4 cases: 1 ok, 3 failed, 0 new"), std::string::npos) << judged.out;

  // Recorded with the judge, the expected file holds its lines, and the case passes.
  for (const char* name : {"random", "marked", "marked_random"}) {
    // Takes away the three cases that failed, leaving plain.case alone. Their expected files may
    // stay, since they are not picked up as cases.
    std::remove(case_path(std::string(name) + ".case").c_str());
  }
  // With the old file gone the case is recorded afresh, this time with the judge's lines in it.
  std::remove(case_path("plain.expected").c_str());
  ASSERT_EQ(run_on_fresh_servers({"--judge", "-w", "5000", "--record"}).status, 0);
  EXPECT_NE(read_file(case_path("plain.expected")).find("\njudge: serializable, as "),
            std::string::npos);
  // Together with the first judged run this shows that an expected file is accepted both with and
  // without the judge's lines.
  SuiteRun again = run_on_fresh_servers({"--judge", "-w", "5000"});
  EXPECT_EQ(again.status, 0) << again.out;
}

// The judge replays a case many times from its setup. On one shared server that works for a, which
// drops its table, and must be refused for b, which has no teardown; b's refusal must not stop a
// from passing.
TEST_F(SuiteProgramTest, JudgeOnOneServerNeedsATeardown) {
  test_support::ServerThread server;
  write_file(case_path("a.case"), READ_WRITE_READ);
  write_file(case_path("b.case"), NO_TEARDOWN);
  SuiteRun result = run({"--judge", "-w", "5000", "-s", server.socket_path(), cases_dir()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("ok a ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" ms)\n  conctest: the judge replays every serial order from the "
                            "case's setup on the one server given, so the case needs a teardown "
                            "block"),
            std::string::npos)
      << result.out;
}

// Started with standard output closed, the suite still records every case as it runs (its report
// goes nowhere): a descriptor 1 left closed would become a case's server connection and carry the
// report lines to that server as statements.
TEST_F(SuiteProgramTest, ClosedStandardOutputKeepsTheReportAwayFromTheServers) {
  // The eight cases are identical, so their transcripts must be too, and c0 can serve as the
  // reference for the others.
  for (char digit = '0'; digit < '8'; ++digit) {
    write_file(case_path(std::string("c") + digit + ".case"), READ_WRITE_READ);
  }
  ChildProcess child;
  ChildOptions options;
  // Starts the suite with descriptor 1 closed, not redirected, so that the next descriptor opened
  // would get that number.
  options.closed = "1";
  options.stderr_path = dir_.file("suite.stderr");
  ASSERT_TRUE(child.start({SUITE_PATH, "--server", std::string(REFSERVER_PATH) + " -s {socket}",
                           "-j", "4", "--record", cases_dir()},
                          options));
  // Status 0 also shows that writing the report did not fail, because a failed write would have
  // turned it into 1.
  EXPECT_EQ(child.wait(60000), 0) << child.standard_error();
  std::string first = read_file(case_path("c0.expected"));
  EXPECT_NE(first.find("\n42\n"), std::string::npos) << first;
  for (char digit = '1'; digit < '8'; ++digit) {
    // A report line that reached a server as a statement would disturb the replies of some case
    // and make its file differ from c0's.
    EXPECT_EQ(read_file(case_path(std::string("c") + digit + ".expected")), first) << digit;
  }
}

// The report on a full device: one line on standard error and exit 1, after every case ran.
TEST_F(SuiteProgramTest, AReportThatCannotBeWrittenIsToldAndFails) {
  test_support::ServerThread server;
  write_file(case_path("a.case"), READ_WRITE_READ);
  ChildProcess child;
  ChildOptions options;
  // Every write to this device fails with ENOSPC, whose text is the one expected on standard
  // error.
  options.stdout_path = "/dev/full";
  options.stderr_path = dir_.file("suite.stderr");
  ASSERT_TRUE(
      child.start({SUITE_PATH, "-s", server.socket_path(), "--record", cases_dir()}, options));
  // The case itself is recorded without trouble; the failed report alone makes the status 1.
  EXPECT_EQ(child.wait(60000), 1);
  // The comparison is exact: the case's line and the summary both fail to be written, yet one
  // message appears, because the suite keeps the first error and tells it after the run.
  EXPECT_EQ(child.standard_error(),
            "conctest-suite: cannot write the report to standard output: No space left on "
            "device\n");
  EXPECT_NE(read_file(case_path("a.expected")).find("\n42\n"), std::string::npos);
}

// A recording that cannot be written in full (here: over the file size limit) leaves the old
// expected file whole and nothing beside it.
TEST_F(SuiteProgramTest, ARecordingThatCannotBeWrittenKeepsTheOldExpectedFile) {
  test_support::ServerThread server;
  write_file(case_path("a.case"), READ_WRITE_READ);
  write_file(case_path("a.expected"), "old\n");
  ChildProcess child;
  ChildOptions options;
  options.stdout_path = dir_.file("suite.stdout");
  options.stderr_path = dir_.file("suite.stderr");
  options.file_size_limit = 100;  // the transcript is longer; the report stays below it
  ASSERT_TRUE(
      child.start({SUITE_PATH, "-s", server.socket_path(), "--record", cases_dir()}, options));
  EXPECT_EQ(child.wait(60000), 1);
  EXPECT_EQ(child.standard_output().rfind("FAIL a (", 0), 0u) << child.standard_output();
  // The text is that of EFBIG. The suite sees this error because it ignores SIGXFSZ, which would
  // otherwise kill it at the limit.
  EXPECT_NE(child.standard_output().find(" ms)\n  cannot write " + case_path("a.expected") +
                                         ": File too large\n"),
            std::string::npos)
      << child.standard_output();
  EXPECT_EQ(read_file(case_path("a.expected")), "old\n");
  // The two entries are a.case and a.expected, so a partly written file left beside them would be
  // counted here.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cases_dir()), {}), 2);
}

// A FIFO as an expected file or as a case file fails its case at once; the others still run.
TEST_F(SuiteProgramTest, AFifoAsExpectedFileOrCaseFileFailsItsCaseWithoutWaiting) {
  test_support::ServerThread server;
  write_file(case_path("a.case"), READ_WRITE_READ);
  // Opening a FIFO to read normally blocks until a writer comes, and none ever does here, so the
  // suite has to notice the file type or it would hang.
  ASSERT_EQ(mkfifo(case_path("a.expected").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(case_path("b.case").c_str(), 0600), 0);
  write_file(case_path("c.case"), READ_WRITE_READ);
  // The ordinary case comes last, which shows that the run goes on after both FIFOs.
  SuiteRun result = run(
      {"-s", server.socket_path(), case_path("a.case"), case_path("b.case"), case_path("c.case")});
  EXPECT_EQ(result.status, 1) << result.err;
  // Each FAIL line, with its time, is followed by the reason.
  for (const char* name : {"a", "b"}) {
    EXPECT_NE(result.out.find("FAIL " + case_path(name) + " ("), std::string::npos) << result.out;
  }
  EXPECT_NE(
      result.out.find(" ms)\n  cannot read " + case_path("a.expected") + ": not a regular file\n"),
      std::string::npos)
      << result.out;
  // This message carries the conctest prefix, unlike the one for a.expected above.
  EXPECT_NE(result.out.find(" ms)\n  conctest: cannot read " + case_path("b.case") +
                            ": not a regular file\n"),
            std::string::npos)
      << result.out;
  // c has no expected file and the run does not record, so new is the right result for a case that
  // ran.
  EXPECT_NE(result.out.find("new " + case_path("c") + " ("), std::string::npos) << result.out;
}

// Reads the numbers, one per line, of a file that holds at least count of them (awaited).
std::vector<pid_t> await_pids(const std::string& path, size_t count) {
  // Gives up after 20 seconds and returns what it has, so the caller must check how many numbers
  // came.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::vector<pid_t> pids;
    std::string text = read_file(path);
    // Takes only lines that are complete: from "12\n3" it reads 12 and leaves the 3 for the next
    // round, when the writer may have finished it.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      pids.push_back(std::stoi(text.substr(start, end - start)));
    }
    if (pids.size() >= count || std::chrono::steady_clock::now() > deadline) return pids;
    usleep(2000);
  }
}

// The parameter is the number of the signal sent to the suite.
class SuiteInterruptTest : public SuiteProgramTest, public testing::WithParamInterface<int> {};

// Ctrl-C (or SIGTERM, or SIGHUP from a closed terminal) while two servers start, each a shell with
// a child of its own: both groups are ended, nothing is left in the temporary directory, and the
// suite ends with 128 + the signal.
TEST_P(SuiteInterruptTest, StopsTheServersAndLeavesNothingBehind) {
  const int signal_number = GetParam();
  write_file(case_path("a.case"), READ_WRITE_READ);
  write_file(case_path("b.case"), READ_WRITE_READ);
  // A temporary directory for the suite alone, so that whatever is found in it at the end was left
  // by the suite or its servers.
  std::string tmp = dir_.file("tmp");
  std::filesystem::create_directory(tmp);
  // Each server shell adds two lines, first its sleeping child and then itself, so two servers
  // make four.
  std::string pids = dir_.file("pids");
  // The shell's parent is the suite, so this file tells the test which process to signal.
  std::string suite_pid = dir_.file("suite_pid");
  // Never listens: the suite waits for the socket while the interrupt comes.
  std::string command = "echo $PPID > " + suite_pid + "; sleep 300 & echo $! >> " + pids +
                        "; echo $$ >> " + pids + "; touch {socket}.marker; wait";
  // The suite inherits this setting from the test process. It is removed again before the fatal
  // check, which could otherwise return early and leave it set for later tests.
  setenv("TMPDIR", tmp.c_str(), 1);
  ChildProcess child;
  const bool started_suite = start_suite(child, {"--server", command, "-j", "2", cases_dir()});
  unsetenv("TMPDIR");
  ASSERT_TRUE(started_suite);
  std::vector<pid_t> started = await_pids(pids, 4);
  ASSERT_EQ(started.size(), 4u);
  // One entry per server exists now, so finding the directory empty at the end means that the
  // suite cleaned it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 2);
  // at(0) throws when no number arrived in time, so the signal is never sent to an undefined
  // process number.
  pid_t suite = await_pids(suite_pid, 1).at(0);
  ASSERT_EQ(kill(suite, signal_number), 0);
  // For example 130 for SIGINT (2), 143 for SIGTERM (15) and 129 for SIGHUP (1).
  EXPECT_EQ(child.wait(20000), 128 + signal_number);
  EXPECT_NE(child.standard_error().find("conctest-suite: interrupted; 2 servers stopped"),
            std::string::npos)
      << child.standard_error();
  // The list includes the sleeping children, which would live on if the suite ended the shells
  // alone and not their groups.
  for (pid_t pid : started) EXPECT_TRUE(process_is_gone(pid)) << pid;
  std::string left;
  // Looks into subdirectories too and names each leftover, the marker files included, in the
  // failure message.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) {
    left += entry.path().string() + "\n";
  }
  EXPECT_EQ(left, "") << child.standard_error();
}

// Runs the test once per signal; the function supplies readable suffixes in place of the default
// index.
INSTANTIATE_TEST_SUITE_P(Signals, SuiteInterruptTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT    ? "sigint"
                                              : info.param == SIGTERM ? "sigterm"
                                                                      : "sighup");
                         });

}  // namespace

}  // namespace suite

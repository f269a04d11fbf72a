// The judge in process against refserver (SQLite): every example case judged serializable on
// fresh servers, with its run's transcript unchanged; the same on one shared server, which the
// replays leave as the case's teardown does; a case without teardown refused there; replies that
// are not deterministic judged NOT serializable; the replay limit; two judged runs at once.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "conctest/case_reader.h"
#include "e2e/example_check.h"
#include "judge/judged_run.h"
#include "refserver/testing/server_thread.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::ServerThread;
using test_support::TempDir;
using test_support::write_file;

// SQLite makes no statement wait, so a long wait costs nothing and keeps a reply slowed by a busy
// machine from showing as a waiting step.
constexpr int64_t WAIT_MS = 5000;

// Parse errors are reported with EXPECT because gtest's ASSERT macros need a function that returns
// void. A failed read thus marks the test as failed, but the caller still gets the CaseFile as it
// was left.
conctest::CaseFile read_case(const std::string& path) {
  conctest::CaseFile file;
  common::Status read = conctest::read_case_file(path, file);
  EXPECT_TRUE(read.ok()) << read.message();
  return file;
}

// The text goes through a real file, since the reader takes a path. The file name is fixed, so a
// TempDir serves one case text at a time.
conctest::CaseFile case_from_text(const TempDir& dir, const std::string& text) {
  std::string path = dir.file("case.case");
  EXPECT_TRUE(write_file(path, text));
  return read_case(path);
}

// The transcript without the judge's lines.
std::string without_judge_lines(const std::string& transcript) {
  // Walks the text line by line, copying what it keeps. For "a\njudge: x\nb" the pieces are "a\n",
  // "judge: x\n" and "b", and the result is "a\nb".
  std::string kept;
  size_t start = 0;
  while (start < transcript.size()) {
    size_t end = transcript.find('\n', start);
    // end is one past the newline, so a line carries its newline with it and a dropped line leaves
    // no blank one behind. A last line without a newline ends at the text's size, which also ends
    // the loop.
    end = end == std::string::npos ? transcript.size() : end + 1;
    std::string line = transcript.substr(start, end - start);
    if (!line.starts_with("judge: ")) kept += line;
    start = end;
  }
  return kept;
}

// The results of one judged run, held by value so that they can be kept and compared after the
// run, also across threads.
struct Judged {
  int status = -1;
  std::string transcript;
  std::vector<judge::PermutationJudgement> judgements;
  std::string error;
};

// Runs and judges one case with the settings all these tests share. The options keep a pointer to
// servers, so the source must live until the call returns. The function has the namespace's name,
// but a name before :: is looked up only among namespaces and types, so judge:: still means the
// namespace in here.
Judged judge(const conctest::CaseFile& file, const judge::ServerSource& servers,
             int64_t replay_limit = -1) {
  judge::JudgedRunOptions options;
  options.servers = &servers;
  options.run.wait_ms = WAIT_MS;
  options.run.diagnostics = nullptr;
  // The default of -1, like 0, leaves the judge's own limit in place.
  if (replay_limit > 0) options.judge.replay_limit = replay_limit;
  Judged judged;
  // The transcript and judgements are filled through references, apart from the returned result,
  // so a test can look at them after a failed run too.
  conctest::RunResult run =
      judge::run_and_judge_case(file, options, judged.transcript, judged.judgements);
  judged.status = run.outcome;
  judged.error = run.status.message();
  return judged;
}

// {socket} stays in the text as a placeholder; nothing here fills it in.
std::string refserver_command() { return std::string(REFSERVER_PATH) + " -s {socket}"; }

// Holds no state: it only carries an example's name, without directory or extension, to the test
// body.
class JudgeExamplesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JudgeExamplesTest, SerializableOnFreshServersWithTheRunsTranscriptUnchanged) {
  const std::string base = std::string(EXAMPLES_DIR) + "/" + GetParam();
  conctest::CaseFile file = read_case(base + ".case");
  // Declared before servers, so it is destroyed after the source that is built with it.
  launch::ServerRegistry registry;
  judge::ServerSource servers = judge::ServerSource::from_command(refserver_command(), registry);
  Judged judged = judge(file, servers);
  ASSERT_EQ(judged.status, conctest::RUN_COMPLETE) << judged.error << "\n" << judged.transcript;
  // One judgement for each permutation of the case.
  ASSERT_EQ(judged.judgements.size(), file.permutations.size());
  for (const judge::PermutationJudgement& judgement : judged.judgements) {
    EXPECT_EQ(judgement.verdict, judge::Verdict::SERIALIZABLE) << judged.transcript;
    // The order names the committed transactions only; aborted ones are counted apart.
    EXPECT_EQ(judgement.order.size(), judgement.counts.committed);
    EXPECT_FALSE(judgement.difference.has_value());
    EXPECT_FALSE(judgement.any_step_waited);  // SQLite makes no statement wait
    // An ASSERT, since the next check indexes the first line.
    ASSERT_FALSE(judgement.lines.empty());
    EXPECT_TRUE(judgement.lines[0].starts_with("judge: serializable")) << judgement.lines[0];
  }
  // With the judge's lines taken out, the transcript must equal the expected file byte for byte:
  // judging may add lines but not alter the run's own.
  EXPECT_EQ(without_judge_lines(judged.transcript), read_file(base + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(RefserverExamples, JudgeExamplesTest,
                         ::testing::ValuesIn(e2e::example_names(EXAMPLE_CASES)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // gtest accepts only letters, digits and underscores in this suffix and
                           // wants each one to be unique, so example names must keep to that.
                           return info.param;
                         });

// The run and its replays share one database here, so whatever a replay left behind would show in
// the next one or in the table count at the end.
TEST(JudgeOneServerTest, ReplaysOnTheOneServerAndLeaveItAsTheTeardownDoes) {
  conctest::CaseFile file = read_case(std::string(EXAMPLES_DIR) + "/write_order.case");
  ServerThread server;
  dbclient::ServerAddress address;
  address.unix_socket_path = server.socket_path();
  judge::ServerSource servers = judge::ServerSource::fixed(address);
  Judged judged = judge(file, servers);
  ASSERT_EQ(judged.status, conctest::RUN_COMPLETE) << judged.error;
  ASSERT_EQ(judged.judgements.size(), 3u);
  // Each writer's transaction opens in its session setup and its session teardown reads the
  // counter: two committed transactions each. t1 then t2 in the first permutation; both read 0 in
  // the second, where t2 is aborted; t2 commits first in the third.
  EXPECT_EQ(judged.judgements[0].lines,
            (std::vector<std::string>{
                "judge: serializable, as t1#1 then t2#1 then t1#2 then t2#2 then check",
                "judge: searched 2 orders, 7 transactions replayed"}));
  // Two transactions for each of the two writers and the check make five. With one aborted, four
  // are committed, while the third permutation has all five in its order.
  EXPECT_EQ(judged.judgements[1].counts.aborted, 1u);
  EXPECT_EQ(judged.judgements[1].counts.committed, 4u);
  EXPECT_EQ(judged.judgements[2].order.size(), 5u);
  // The number after # tells apart the transactions of one session, so this is t2's first.
  EXPECT_EQ(judged.judgements[2].order[0].name, "t2#1");
  // The catalog has no tables left. The reply is a header line followed by the value.
  EXPECT_EQ(server.connect()->exchange("select count(*) from sqlite_master"), "count(*)\n0\n");
}

// The refusal comes before anything is run: the transcript is empty and the catalog shows no table
// from the case's setup.
TEST(JudgeOneServerTest, RefusesACaseWithoutTeardown) {
  conctest::CaseFile file = read_case(std::string(EXAMPLES_DIR) + "/lost_update.case");
  ServerThread server;
  dbclient::ServerAddress address;
  address.unix_socket_path = server.socket_path();
  judge::ServerSource servers = judge::ServerSource::fixed(address);
  // Asks for the refusal directly first; the judged run below must then fail on the same case and
  // servers.
  ASSERT_FALSE(judge::judge_refusal(file, servers).ok());
  Judged judged = judge(file, servers);
  EXPECT_EQ(judged.status, conctest::RUN_FAILED);
  EXPECT_NE(judged.error.find("teardown block"), std::string::npos) << judged.error;
  EXPECT_EQ(judged.transcript, "");
  EXPECT_EQ(server.connect()->exchange("select count(*) from sqlite_master"), "count(*)\n0\n");
}

// Only column r can differ between draws. For -1234567, abs gives 1234567, the remainder is
// 234567, and 234567 > -1 makes fine 1. With no begin, each session's one step is a transaction of
// its own.
const char* const RANDOM_CASE =
    "setup { create table t (a int); }\n"
    "session s1\n"
    "step s1_draw { select abs(random()) % 1000000 > -1 as fine, random() as r; }\n"
    "session s2\n"
    "step s2_insert { insert into t values (1); }\n"
    "permutation s2_insert s1_draw\n";

// Two transactions allow two orders, and both fail at the draw. The first is cut after one
// transaction and the second replays two, which makes the three counted below.
TEST(JudgeRefserverTest, RepliesThatAreNotDeterministicAreNotSerializable) {
  TempDir dir;
  conctest::CaseFile file = case_from_text(dir, RANDOM_CASE);
  launch::ServerRegistry registry;
  judge::ServerSource servers = judge::ServerSource::from_command(refserver_command(), registry);
  Judged judged = judge(file, servers);
  ASSERT_EQ(judged.status, judge::RUN_NOT_SERIALIZABLE) << judged.error << judged.transcript;
  ASSERT_EQ(judged.judgements.size(), 1u);
  const judge::PermutationJudgement& judgement = judged.judgements[0];
  EXPECT_EQ(judgement.verdict, judge::Verdict::NOT_SERIALIZABLE);
  EXPECT_EQ(judgement.counts.committed, 2u);
  // Must hold before the checks below dereference the optional.
  ASSERT_TRUE(judgement.difference.has_value());
  EXPECT_EQ(judgement.difference->transaction, "s1");
  EXPECT_EQ(judgement.difference->step, "s1_draw");
  EXPECT_EQ(judgement.difference->label, "step s1_draw");
  // The replay did get a reply at this step; it was just not the reply of the run.
  EXPECT_TRUE(judgement.difference->answered);
  EXPECT_NE(judgement.difference->seen, judgement.difference->in_order);
  // s1 first differs at once; s2 then s1 matches s2's insert first, so it went furthest.
  EXPECT_EQ(judgement.replayed, 3);
  ASSERT_GE(judgement.lines.size(), 2u);
  EXPECT_EQ(judgement.lines[0],
            "judge: NOT serializable: no serial order of s1, s2 gives the replies seen");
  // rfind from position 0 can match only at the start, so a result of 0 means the line has this
  // prefix. The prefix stops at "select", which keeps the test independent of the text after it.
  EXPECT_EQ(
      judgement.lines[1].rfind("judge: the order that went furthest: s2 then s1, which differs at "
                               "step s1_draw: select",
                               0),
      0u)
      << judgement.lines[1];
  // The newlines on both sides show that the verdict stands in the transcript as a whole line.
  EXPECT_NE(judged.transcript.find("\n" + judgement.lines[0] + "\n"), std::string::npos);
}

// The case found NOT serializable above is only undecided here, because s2 then s1 is never tried.
// Reaching the limit does not fail the run.
TEST(JudgeRefserverTest, UndecidedAtTheReplayLimit) {
  // The first order tried, s1 first, is cut at its draw; the limit of one order ends the search.
  TempDir dir;
  conctest::CaseFile file = case_from_text(dir, RANDOM_CASE);
  launch::ServerRegistry registry;
  judge::ServerSource servers = judge::ServerSource::from_command(refserver_command(), registry);
  Judged judged = judge(file, servers, 1);
  EXPECT_EQ(judged.status, conctest::RUN_COMPLETE) << judged.error;
  ASSERT_EQ(judged.judgements.size(), 1u);
  EXPECT_EQ(judged.judgements[0].verdict, judge::Verdict::UNDECIDED);
  EXPECT_EQ(judged.judgements[0].orders, 1);
  EXPECT_EQ(judged.judgements[0].replayed, 1);
  EXPECT_EQ(judged.judgements[0].lines,
            (std::vector<std::string>{"judge: undecided: no serial order found within 1 order "
                                      "tried (1 transaction replayed)"}));
  // The example's first order is its serial one: a limit of one order decides it.
  Judged serial =
      judge(read_case(std::string(EXAMPLES_DIR) + "/non_repeatable_read.case"), servers, 1);
  ASSERT_EQ(serial.judgements.size(), 1u);
  EXPECT_EQ(serial.judgements[0].verdict, judge::Verdict::SERIALIZABLE);
  EXPECT_EQ(serial.judgements[0].orders, 1);
}

// The command exits without serving, so the run itself has no server to use.
TEST(JudgeRefserverTest, ServersThatDoNotStartMakeTheRunFail) {
  conctest::CaseFile file = read_case(std::string(EXAMPLES_DIR) + "/lost_update.case");
  launch::ServerRegistry registry;
  judge::ServerSource servers = judge::ServerSource::from_command("exit 3 {socket}", registry);
  Judged judged = judge(file, servers);
  EXPECT_EQ(judged.status, conctest::RUN_FAILED);
  EXPECT_NE(judged.error.find("the server did not start"), std::string::npos) << judged.error;
}

// Unlike a failed start of the run's own server, this comes after the permutation has run, so its
// judgement and transcript are still there to check.
TEST(JudgeRefserverTest, AReplayWhoseServerDoesNotStartIsUndecidedAndTheRunFails) {
  // The run's server starts; every later one (the replays') exits at once.
  TempDir dir;
  conctest::CaseFile file = read_case(std::string(EXAMPLES_DIR) + "/lost_update.case");
  launch::ServerRegistry registry;
  // The marker file in the fresh directory separates the first start from later ones: the first
  // finds no file, creates it and uses exec to put refserver in the shell's place; the next find
  // it and exit with 3.
  judge::ServerSource servers = judge::ServerSource::from_command(
      "if [ -e " + dir.file("started") + " ]; then exit 3; fi; touch " + dir.file("started") +
          "; exec " + refserver_command(),
      registry);
  Judged judged = judge(file, servers);
  EXPECT_EQ(judged.status, conctest::RUN_FAILED);
  EXPECT_EQ(judged.error.rfind("conctest: permutation 1: judge: cannot replay: the server did not "
                               "start: the server ended (exit status 3)",
                               0),
            0u)
      << judged.error;
  ASSERT_EQ(judged.judgements.size(), 1u);
  EXPECT_EQ(judged.judgements[0].verdict, judge::Verdict::UNDECIDED);
  EXPECT_NE(judged.transcript.find("\njudge: undecided: cannot replay: the server did not start"),
            std::string::npos)
      << judged.transcript;
}

// Runs each case alone first, then all at once on the same source and registry; the transcripts,
// judge's lines included, must not change.
TEST(JudgeRefserverTest, JudgedRunsAtOnceInSeveralThreads) {
  std::vector<std::string> names = {"lost_update", "write_skew", "write_order", "dirty_read"};
  std::vector<conctest::CaseFile> files;
  for (const std::string& name : names) {
    files.push_back(read_case(std::string(EXAMPLES_DIR) + "/" + name + ".case"));
  }
  launch::ServerRegistry registry;
  judge::ServerSource servers = judge::ServerSource::from_command(refserver_command(), registry);
  // together has its full size before the threads start, so each thread writes its own element and
  // the vector never reallocates under them.
  std::vector<Judged> alone, together(names.size());
  for (const conctest::CaseFile& file : files) alone.push_back(judge(file, servers));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < files.size(); ++i) {
    // i is captured by value because the loop goes on changing it; the other locals are shared by
    // reference and outlive the threads, which are joined below.
    threads.emplace_back([&, i] { together[i] = judge(files[i], servers); });
  }
  // Joining comes before the results are read, or the reads would race with the writes.
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(together[i].status, conctest::RUN_COMPLETE) << names[i] << together[i].error;
    EXPECT_EQ(together[i].transcript, alone[i].transcript) << names[i];
  }
}

}  // namespace

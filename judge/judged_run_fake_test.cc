// The judged run on the fake transport: the run and every serial replay go to a key-value store
// without isolation (judge/testing/key_value_store.h) in memory, on the fake clock, so the
// verdicts below come from the judge's own search with no socket and no server process.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/testing/fake_transport.h"
#include "conctest/testing/case_spec.h"
#include "judge/judged_run.h"
#include "judge/testing/key_value_store.h"

namespace judge {

namespace {

// Two read-then-write transactions on x: interleaved, both read 0 and both write 1 (a lost
// update, which no serial order gives); one after the other, the second reads the first's 1.
conctest::CaseFile lost_update_case() {
  using conctest::SessionSpec;
  return conctest::make_case({SessionSpec{"a",
                                          {{"a_begin", {"begin"}},
                                           {"a_get", {"get x"}},
                                           {"a_set", {"set x 1"}},
                                           {"a_commit", {"commit"}}}},
                              SessionSpec{"b",
                                          {{"b_begin", {"begin"}},
                                           {"b_get", {"get x"}},
                                           {"b_set", {"set x 1"}},
                                           {"b_commit", {"commit"}}}}},
                             {"a_begin b_begin a_get b_get a_set b_set a_commit b_commit",
                              "a_begin a_get a_set a_commit b_begin b_get b_set b_commit"},
                             {"set x 0"}, {"set x 0"});
}

struct FakeJudgedRun {
  KeyValueStore store;
  dbclient::FakeTransport transport{[this] {
    dbclient::FakeScript script;
    script.answer = [this](const std::string& sql) { return store.answer(sql); };
    return script;
  }()};
  ServerSource servers = ServerSource::fixed(dbclient::ServerAddress{});
  std::string transcript;
  std::vector<PermutationJudgement> judgements;

  conctest::RunResult run(const conctest::CaseFile& file) {
    JudgedRunOptions options;
    options.servers = &servers;
    options.run.transport = &transport;
    options.run.diagnostics = nullptr;
    options.judge.final_sqls = {"get x"};
    return run_and_judge_case(file, options, transcript, judgements);
  }
};

TEST(JudgedRunOnTheFakeTransport, FindsTheLostUpdateAndTheSerialRun) {
  FakeJudgedRun judged;
  conctest::RunResult run = judged.run(lost_update_case());
  ASSERT_EQ(run.outcome, RUN_NOT_SERIALIZABLE) << run.status.message() << judged.transcript;
  ASSERT_EQ(judged.judgements.size(), 2u);

  const PermutationJudgement& interleaved = judged.judgements[0];
  EXPECT_EQ(interleaved.verdict, Verdict::NOT_SERIALIZABLE) << judged.transcript;
  ASSERT_TRUE(interleaved.difference.has_value());
  EXPECT_EQ(interleaved.difference->statement, "get x");
  EXPECT_EQ(interleaved.difference->seen, "x=0\n");
  EXPECT_EQ(interleaved.difference->in_order, "x=1\n");
  // a then b and b then a, each cut at its second get inside its begin block, and both searched
  // again from resets, since the verdict came through rollbacks.
  EXPECT_EQ(interleaved.orders, 4);

  const PermutationJudgement& serial = judged.judgements[1];
  EXPECT_EQ(serial.verdict, Verdict::SERIALIZABLE) << judged.transcript;
  ASSERT_EQ(serial.order.size(), 2u);
  EXPECT_EQ(serial.order[0].name, "a");
  EXPECT_EQ(serial.order[1].name, "b");

  EXPECT_NE(judged.transcript.find("judge: NOT serializable"), std::string::npos)
      << judged.transcript;
  // The replays went over the fake transport too: far more connections than the two runs' own
  // (per permutation: setup, two sessions, the final read and the teardown).
  EXPECT_GT(judged.transport.connections_opened(), 10);
  EXPECT_EQ(judged.transport.connections_open(), 0);
}

TEST(JudgedRunOnTheFakeTransport, AReplayWithoutAReplyLeavesTheVerdictUndecided) {
  // The run's three reads of x (two steps and the final read) are answered; from the first
  // replay on, a read of x never is. The wait for it passes on the fake clock.
  FakeJudgedRun judged;
  int reads = 0;
  dbclient::FakeScript script;
  script.answer = [&](const std::string& sql) -> std::optional<std::string> {
    if (sql == "get x" && ++reads > 3) return std::nullopt;
    return judged.store.answer(sql);
  };
  judged.transport = dbclient::FakeTransport(script);
  conctest::CaseFile file = lost_update_case();
  file.permutations.resize(1);
  conctest::RunResult run = judged.run(file);
  EXPECT_EQ(run.outcome, conctest::RUN_INCOMPLETE) << run.status.message() << judged.transcript;
  ASSERT_EQ(judged.judgements.size(), 1u);
  const PermutationJudgement& judgement = judged.judgements[0];
  EXPECT_EQ(judgement.verdict, Verdict::UNDECIDED) << judged.transcript;
  EXPECT_TRUE(judgement.incomplete);
  EXPECT_EQ(judgement.undecided_reason, "cannot replay: no reply to get x within 5000 ms");
}

}  // namespace

}  // namespace judge

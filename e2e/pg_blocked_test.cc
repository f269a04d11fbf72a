// conctest's --blocked postgres against refserver --postgres on a private cluster: the server
// tells which step waits for a lock, so slow steps are not taken for waiting ones, short lock
// waits are seen, and a released step finishes before the next step is sent.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "refserver/testing/pg_test_cluster.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::PgTestCluster;
using test_support::TempDir;

constexpr const char* TABLE_SETUP =
    "setup { drop table if exists t; create table t (id int primary key, v int);"
    " insert into t values (1, 10); }\n"
    "teardown { drop table t; }\n";

class PgBlockedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cluster_ = new PgTestCluster(); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (cluster_->binaries_missing()) GTEST_SKIP() << cluster_->problem();
    ASSERT_TRUE(cluster_->started()) << cluster_->problem();
    ASSERT_TRUE(server_.start({REFSERVER_PATH, "-s", socket_, "--postgres", cluster_->conninfo()}));
    ASSERT_EQ(server_.read_stdout_line(), "refserver: listening on " + socket_ + " (PostgreSQL)");
  }
  void TearDown() override {
    if (server_.pid() < 0) return;
    server_.send_signal(SIGTERM);
    EXPECT_EQ(server_.wait(), 0);
  }

  // Runs the case text with -w wait_ms -t and the options; returns the transcript.
  std::string run(const std::string& case_text, const char* wait_ms,
                  std::vector<std::string> options = {"--blocked", "postgres"}) {
    const std::string case_path = dir_.file("test.case");
    const std::string out_path = dir_.file("test.out");
    std::ofstream(case_path) << case_text;
    std::vector<std::string> argv = {CONCTEST_PATH, "-w", wait_ms, "-t", "-s", socket_};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(case_path);
    argv.push_back(out_path);
    ChildProcess conctest;
    EXPECT_TRUE(conctest.start(argv));
    EXPECT_EQ(conctest.wait(), 0) << conctest.standard_error();
    EXPECT_EQ(conctest.standard_error(), "");
    return test_support::read_file(out_path);
  }

  static PgTestCluster* cluster_;
  TempDir dir_;
  const std::string socket_ = dir_.file("refserver.sock");
  ChildProcess server_;
};

PgTestCluster* PgBlockedTest::cluster_ = nullptr;

// A commit behind a slow statement takes far longer than MS, yet no lock holds it: awaited.
TEST_F(PgBlockedTest, ASlowCommitIsNotMarkedWaiting) {
  std::string transcript = run(std::string(TABLE_SETUP) +
                                   "session s1\n"
                                   "step s1a { begin; update t set v = 11 where id = 1; }\n"
                                   "step s1c { select pg_sleep(0.3); commit; }\n"
                                   "session s2\nstep s2r { select v from t where id = 1; }\n"
                                   "permutation s1a s1c s2r\n",
                               "20");
  EXPECT_EQ(transcript.find("waiting"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("step s2r: select v from t where id = 1;\nv\n11\n"), std::string::npos)
      << transcript;
}

// A lock wait that a statement timeout ends after 20 ms, well inside MS, while a slow step of
// another session runs: still a wait.
TEST_F(PgBlockedTest, AShortLockWaitIsMarkedWaiting) {
  std::string transcript = run(std::string(TABLE_SETUP) +
                                   "session s1\n"
                                   "step s1a { begin; update t set v = 11 where id = 1; }\n"
                                   "step s1c { commit; }\n"
                                   "session s2\nsetup { set statement_timeout = 20; }\n"
                                   "step s2a { update t set v = 12 where id = 1; }\n"
                                   "session s3\nstep s3a { select pg_sleep(0.2); }\n"
                                   "permutation s1a s2a s3a s1c\n",
                               "1000");
  EXPECT_NE(transcript.find("step s2a: update t set v = 12 where id = 1;\n"
                            "... step s2a waiting\n"
                            "step s3a: select pg_sleep(0.2);\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("... step s2a completed\nERROR:"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("statement timeout"), std::string::npos) << transcript;
}

// s2 waits for s1's advisory lock, then sleeps: once s1 commits, s2 is not blocked, so it is
// awaited and reported before s3's step is sent, though its reply comes long after MS.
TEST_F(PgBlockedTest, AReleasedStepCompletesBeforeTheNextStepIsSent) {
  std::string transcript =
      run(std::string(TABLE_SETUP) +
              "session s1\nstep s1a { begin; select pg_advisory_xact_lock(1); }\n"
              "step s1c { commit; }\n"
              "session s2\nstep s2a { select pg_advisory_lock(1), pg_sleep(0.3); }\n"
              "teardown { select pg_advisory_unlock(1); }\n"
              "session s3\nstep s3a { select 3 as three; }\n"
              "permutation s1a s2a s1c s3a\n",
          "100");
  size_t completed = transcript.find("... step s2a completed\n");
  size_t next = transcript.find("step s3a:");
  ASSERT_NE(completed, std::string::npos) << transcript;
  EXPECT_LT(completed, next) << transcript;
  EXPECT_LT(transcript.find("... step s2a waiting\n"), transcript.find("step s1c: commit;"))
      << transcript;
}

}  // namespace

// Regression suite: every examples/*.case run by the real conctest against a fresh refserver,
// its reply log compared byte for byte with the checked-in examples/<name>.out.
//
// To accept new logs after a deliberate change, run this test with REFSERVER_UPDATE_EXPECTED=1:
// it then writes each log to its .out file and compares nothing; inspect them before committing.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/example_check.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::TempDir;

class ExampleRegressionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleRegressionTest, ReplyLogMatchesExpected) {
  const std::string case_path = std::string(EXAMPLES_DIR) + "/" + GetParam() + ".case";
  const std::string expected_path = std::string(EXAMPLES_DIR) + "/" + GetParam() + ".out";
  TempDir dir;
  const std::string socket = dir.file("refserver.sock");
  const std::string log_path = dir.file("replies.out");

  // Each case gets a fresh server, so no case sees another's tables.
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_EQ(server.read_stdout_line().rfind("refserver: listening on " + socket, 0), 0u);

  ChildProcess conctest;
  ASSERT_TRUE(conctest.start({CONCTEST_PATH, "-s", socket, case_path, log_path}));
  ASSERT_EQ(conctest.wait(), 0) << conctest.standard_error();
  EXPECT_EQ(conctest.standard_error(), "");

  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_error(), "");

  e2e::check_against_expected(log_path, expected_path, "reply log");
}

INSTANTIATE_TEST_SUITE_P(RefserverExamples, ExampleRegressionTest,
                         ::testing::ValuesIn(e2e::example_names(EXAMPLE_CASES)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace

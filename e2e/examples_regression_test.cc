// Regression suite: every examples/*.case run by the real conctest against a fresh refserver,
// its reply log compared byte for byte with the checked-in examples/<name>.out.
//
// To accept new logs after a deliberate change, run this test with REFSERVER_UPDATE_EXPECTED=1:
// it then writes each log to its .out file instead of comparing; inspect them before committing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::read_file;
using test_support::TempDir;

// The case names found in the examples folder when the build was configured.
std::vector<std::string> example_names() {
  std::vector<std::string> names;
  std::stringstream list(EXAMPLE_CASES);
  std::string name;
  while (std::getline(list, name, ',')) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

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

  bool ok = false;
  const std::string actual = read_file(log_path, &ok);
  ASSERT_TRUE(ok) << "no reply log at " << log_path;
  const char* update = std::getenv("REFSERVER_UPDATE_EXPECTED");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(expected_path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << expected_path;
  }
  const std::string expected = read_file(expected_path, &ok);
  ASSERT_TRUE(ok) << "no expected log " << expected_path
                  << "; run with REFSERVER_UPDATE_EXPECTED=1 to create it";
  EXPECT_EQ(actual, expected) << "reply log of " << case_path << " differs from " << expected_path;
}

INSTANTIATE_TEST_SUITE_P(RefserverExamples, ExampleRegressionTest,
                         ::testing::ValuesIn(example_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace

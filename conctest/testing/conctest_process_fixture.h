#pragma once
// The fixture the end-to-end tests of the conctest program share: a scratch directory with a case
// file and an output path, a stand-in server, and conctest started as a child process (the test
// target defines CONCTEST_PATH).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testserver/stand_in_server.h"
#include "testsupport/child_process.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace conctest {

class ConctestProcessTest : public testing::Test {
 protected:
  void write_case(const std::string& text) { std::ofstream(case_path_) << text; }

  // Starts conctest with args; the child is killed at the latest when the fixture ends.
  test_support::ChildProcess& start(const std::vector<std::string>& args,
                                    const test_support::ChildOptions& options = {}) {
    std::vector<std::string> argv = {CONCTEST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    children_.push_back(std::make_unique<test_support::ChildProcess>());
    EXPECT_TRUE(children_.back()->start(argv, options));
    return *children_.back();
  }

  // Runs conctest with args to its end and returns its exit status; its standard output and error
  // are then in stdout_ and stderr_.
  int run(const std::vector<std::string>& args) {
    test_support::ChildProcess& child = start(args);
    int status = child.wait();
    stdout_ = child.standard_output();
    stderr_ = child.standard_error();
    return status;
  }

  // What conctest wrote to the output path.
  std::string output() const { return test_support::read_file(out_path_); }

  test_support::TempDir scratch_;
  const std::string dir_ = scratch_.path();
  const std::string case_path_ = dir_ + "/test.case";
  std::string out_path_ = dir_ + "/test.out";
  std::string stdout_, stderr_;
  testserver::TestServer server_;
  std::vector<std::unique_ptr<test_support::ChildProcess>> children_;
};

}  // namespace conctest

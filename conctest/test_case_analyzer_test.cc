/*
 * Checks the state of a newly built analyzer and then the handling of case files on disk: a good
 * case, a malformed one, a missing file and a directory. The file tests share a fixture that gives
 * each test its own temporary directory. A test sets test_case_path first and uses a fresh
 * analyzer for each path.
 */
#include "conctest/test_case_analyzer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(TestCaseAnalyzerTest, StartsEmptyWithAnEmptyPermutation) {
  TestCaseAnalyzer analyzer;
  EXPECT_TRUE(analyzer.setup_sqls.empty());
  EXPECT_TRUE(analyzer.transactions.empty());
  EXPECT_TRUE(analyzer.test_case_path.empty());
  EXPECT_FALSE(analyzer.test_case_stream.is_open());
  EXPECT_TRUE(analyzer.operation_map.empty());
  ASSERT_NE(analyzer.permutation, nullptr);
  EXPECT_TRUE(analyzer.permutation->operations.empty());
}

class ReadTestCaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so the template has to be a writable array.
    char dir[] = "/tmp/conctest-analyzer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // rmdir() removes an empty directory only, so the file goes first. In a test that wrote no
    // case, remove() fails and its result is ignored.
    std::remove((dir_ + "/case").c_str());
    rmdir(dir_.c_str());
  }
  std::string write_case(const std::string& text) {
    std::string path = dir_ + "/case";
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before its path is handed out.
    std::ofstream(path) << text;
    return path;
  }

  std::string dir_;
};

TEST_F(ReadTestCaseTest, ReadsAndParsesTheFileAtTestCasePath) {
  TestCaseAnalyzer analyzer;
  analyzer.test_case_path = write_case(
      "setup { create table t (a int); }\nsession s\nstep x { select a from t; }\n"
      "permutation x x\n");
  EXPECT_EQ(analyzer.analyze_test_case(), std::nullopt);
  EXPECT_FALSE(analyzer.test_case_stream.is_open());
  EXPECT_EQ(analyzer.setup_sqls, std::vector<std::string>{"create table t (a int);"});
  ASSERT_EQ(analyzer.transactions.size(), 1u);
  // The permutation names x twice, and each mention adds an entry, so one defined step gives two.
  ASSERT_EQ(analyzer.permutation->operations.size(), 2u);
  EXPECT_EQ(analyzer.permutation->operations[1]->sql, "select a from t;");
}

TEST_F(ReadTestCaseTest, ReportsAMalformedCaseWithPathAndLine) {
  TestCaseAnalyzer analyzer;
  analyzer.test_case_path = write_case("session s\nstep x { select 1; }\npermutation y\n");
  EXPECT_EQ(analyzer.analyze_test_case(),
            "conctest: " + analyzer.test_case_path + ":3: undefined step 'y' in the permutation");
}

TEST_F(ReadTestCaseTest, ReportsAFileThatCannotBeRead) {
  TestCaseAnalyzer missing;
  missing.test_case_path = dir_ + "/absent";
  EXPECT_EQ(missing.analyze_test_case(),
            "conctest: cannot read " + missing.test_case_path + ": " + std::strerror(ENOENT));

  // Unlike a missing file, a directory can be opened for reading on Linux; it is the read that
  // fails, with EISDIR.
  TestCaseAnalyzer directory;
  directory.test_case_path = dir_;
  EXPECT_EQ(directory.analyze_test_case(),
            "conctest: cannot read " + dir_ + ": " + std::strerror(EISDIR));
}

}  // namespace

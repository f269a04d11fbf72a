/*
 * Tests the case model at two levels. The fixture-based tests write real files and go through
 * analyze_test_case(), checking both the filled model and the error line. The last test hands a
 * hand-built CaseFile to fill_from(), so it depends on no parser, and reads the shown permutation
 * back as one string.
 */
#include "conctest/case_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "common/error_text.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(TestCaseAnalyzerTest, StartsEmptyWithAnEmptyPermutation) {
  TestCaseAnalyzer analyzer;
  EXPECT_TRUE(analyzer.setup_sqls.empty());
  EXPECT_TRUE(analyzer.transactions.empty());
  EXPECT_TRUE(analyzer.test_case_path.empty());
  EXPECT_FALSE(analyzer.test_case_stream.is_open());
  EXPECT_TRUE(analyzer.operation_map.empty());
  // An assertion that stops the test, since the next line dereferences the pointer.
  ASSERT_NE(analyzer.permutation, nullptr);
  EXPECT_TRUE(analyzer.permutation->operations.empty());
}

class ReadTestCaseTest : public testing::Test {
 protected:
  std::string write_case(const std::string& text) {
    std::string path = dir_ + "/case";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the analyzer reads it.
    std::ofstream(path) << text;
    return path;
  }

  // Must be declared before dir_, whose initializer calls scratch_.path(); members are initialized
  // in the order of their declaration.
  test_support::TempDir scratch_;
  const std::string dir_ = scratch_.path();
};

TEST_F(ReadTestCaseTest, ReadsAndParsesTheFileAtTestCasePath) {
  TestCaseAnalyzer analyzer;
  analyzer.test_case_path = write_case(
      "setup { create table t (a int); }\nsession s\nstep x { select a from t; }\n"
      "permutation x x\n");
  EXPECT_EQ(analyzer.analyze_test_case().message(), "");
  EXPECT_FALSE(analyzer.test_case_stream.is_open());
  EXPECT_EQ(analyzer.setup_sqls, std::vector<std::string>{"create table t (a int);"});
  ASSERT_EQ(analyzer.transactions.size(), 1u);
  // The permutation names step x twice, so its single statement is shown twice although the file
  // has just one step.
  ASSERT_EQ(analyzer.permutation->operations.size(), 2u);
  EXPECT_EQ(analyzer.permutation->operations[1]->sql, "select a from t;");
}

// The undefined step stands on the third line of the text, hence the ":3:" in the expected report.
TEST_F(ReadTestCaseTest, ReportsAMalformedCaseWithPathAndLine) {
  TestCaseAnalyzer analyzer;
  analyzer.test_case_path = write_case("session s\nstep x { select 1; }\npermutation y\n");
  EXPECT_EQ(analyzer.analyze_test_case().message(),
            "conctest: " + analyzer.test_case_path + ":3: undefined step 'y' in the permutation");
}

TEST_F(ReadTestCaseTest, ReportsAFileThatCannotBeRead) {
  // The second half uses another analyzer, because analyze_test_case() may be called only once on
  // each.
  TestCaseAnalyzer missing;
  missing.test_case_path = dir_ + "/absent";
  EXPECT_EQ(missing.analyze_test_case().message(),
            "conctest: cannot read " + missing.test_case_path + ": " + common::error_text(ENOENT));

  TestCaseAnalyzer directory;
  directory.test_case_path = dir_;
  EXPECT_EQ(directory.analyze_test_case().message(),
            "conctest: cannot read " + dir_ + ": " + common::error_text(EISDIR));
}

}  // namespace

namespace {

// The operations the model shows, as "name@transaction: sql" joined by " / ".
std::string shown(const TestCaseAnalyzer& analyzer) {
  std::string out;
  for (const Operation* operation : analyzer.permutation->operations) {
    if (!out.empty()) out += " / ";
    out += *operation->name + "@" + std::to_string(operation->transaction_index) + ": " +
           operation->sql;
  }
  return out;
}

// Steps a, e and b hold two, zero and one statements. The first permutation, a e b a, therefore
// shows 2 + 0 + 1 + 2 = 5 operations, and the second, b e, shows one.
TEST(FillFromTest, ShowsEachPermutationWithAStepOfSeveralStatementsInARowAndAnEmptyStepAsNone) {
  CaseFile file;
  file.setup_sqls = {"create table t (a int);"};
  file.teardown_sqls = {"drop table t;"};
  file.sessions = {CaseSession{"s1", 1, {"begin;"}, {"commit;"}}, CaseSession{"s2", 5, {}, {}}};
  file.steps = {CaseStep{"a", 2, 0, {"select 1;", "select 2;"}}, CaseStep{"e", 3, 0, {}},
                CaseStep{"b", 6, 1, {"select 3"}}};
  // 7 and 8 are the line numbers of the permutations; the first number in each inner pair of
  // braces is an index into file.steps, so 0 is a, 1 is e and 2 is b.
  file.permutations = {CasePermutation{7, {{0, {}}, {1, {}}, {2, {}}, {0, {}}}},
                       CasePermutation{8, {{2, {}}, {1, {}}}}};
  TestCaseAnalyzer analyzer;
  analyzer.fill_from(std::move(file));

  EXPECT_EQ(analyzer.setup_sqls, std::vector<std::string>{"create table t (a int);"});
  EXPECT_EQ(analyzer.teardown_sqls, std::vector<std::string>{"drop table t;"});
  ASSERT_EQ(analyzer.transactions.size(), 2u);
  EXPECT_EQ(analyzer.transactions[0]->name, "s1");
  EXPECT_EQ(analyzer.transactions[0]->setup_sqls, std::vector<std::string>{"begin;"});
  EXPECT_EQ(analyzer.transactions[0]->teardown_sqls, std::vector<std::string>{"commit;"});
  // Session s2 has no setup of its own, and nothing of s1's may leak into it.
  EXPECT_TRUE(analyzer.transactions[1]->setup_sqls.empty());
  // Stops the test if a permutation is lacking, as show_permutation(1) below would index past the
  // end.
  ASSERT_EQ(analyzer.permutation_count(), 2u);

  // The first permutation is shown at once.
  EXPECT_EQ(shown(analyzer),
            "a@0: select 1; / a@0: select 2; / b@1: select 3 / a@0: select 1; / a@0: select 2;");
  analyzer.show_permutation(1);
  EXPECT_EQ(shown(analyzer), "b@1: select 3");
  // Going back proves that showing a permutation replaces the earlier list and leaves the
  // operations reusable: five again, not six.
  analyzer.show_permutation(0);
  EXPECT_EQ(analyzer.permutation->operations.size(), 5u);

  // A step's operations share one name string.
  EXPECT_EQ(analyzer.permutation->operations[0]->name, analyzer.permutation->operations[1]->name);

  // operation_map leads to each step's first operation; an empty step has none.
  EXPECT_EQ(analyzer.operation_map.at("a")->sql, "select 1;");
  // Uses count(), because at() would throw for the absent name.
  EXPECT_EQ(analyzer.operation_map.count("e"), 0u);
  EXPECT_EQ(analyzer.operation_map.size(), 2u);
}

}  // namespace

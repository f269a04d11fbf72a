// The shipped example cases parse, and each says on its first line what it probes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "conctest/case_model.h"

namespace {

TEST(ExamplesTest, EveryExampleCaseParsesAndSaysWhatItProbes) {
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    // The comparison is exact and the iterator doesn't descend into subdirectories, so other files
    // are skipped without being counted.
    if (entry.path().extension() != ".case") continue;
    ++cases;
    SCOPED_TRACE(entry.path().string());
    std::string first_line;
    std::getline(std::ifstream(entry.path()), first_line);
    // rfind with position 0 matches at the line's start or not at all; an unreadable or empty file
    // gives an empty line and fails here.
    EXPECT_EQ(first_line.rfind("# Probes ", 0), 0u) << first_line;

    TestCaseAnalyzer analyzer;
    analyzer.test_case_path = entry.path().string();
    EXPECT_EQ(analyzer.analyze_test_case().message(), "");
    EXPECT_GE(analyzer.transactions.size(), 2u);
    EXPECT_FALSE(analyzer.permutation->operations.empty());
  }
  // Without this count, a directory holding no case files would pass, as the loop would check
  // nothing.
  EXPECT_GT(cases, 0) << "no example cases in " << EXAMPLES_DIR;
}

}  // namespace

// The unified diff: known outputs (as the usual diff tool prints them), and for many random pairs
// of texts, that the diff applied to the old text gives the new one with the fewest changed lines.

#include "suite/unified_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace suite {

namespace {

// Gives the lines from to to, both included, each with its line feed. An entry in changed replaces
// the line with that number; one outside the range has no effect, and of two for the same number
// the last wins.
std::string numbers(int from, int to,
                    const std::vector<std::pair<int, std::string>>& changed = {}) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    std::string line = std::to_string(i);
    for (const auto& [number, replacement] : changed) {
      if (number == i) line = replacement;
    }
    text += line + "\n";
  }
  return text;
}

struct DiffCase {
  const char* name;
  std::string old_text;
  std::string new_text;
  std::string hunks;  // the diff after its two header lines
};

class KnownDiffTest : public testing::TestWithParam<DiffCase> {};

// The labels are fixed here, so the two header lines are the same for each case and the table
// holds only the hunks.
TEST_P(KnownDiffTest, MatchesTheUsualFormat) {
  const DiffCase& c = GetParam();
  EXPECT_EQ(unified_diff(c.old_text, c.new_text, "old", "new", false),
            "--- old\n+++ new\n" + c.hunks);
}

// The last two cases sit on either side of the hunk-joining limit of 2 * 3 kept lines. Changes at
// 5 and 16 have ten kept lines between them (6 to 15) and give two hunks; changes at 3 and 10 have
// six (4 to 9) and share one. The lambda makes each case's name part of its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownDiffTest,
    testing::Values(
        DiffCase{"one_line_changed", "a\nb\nc\n", "a\nB\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        DiffCase{"into_empty", "", "x\ny\n", "@@ -0,0 +1,2 @@\n+x\n+y\n"},
        DiffCase{"all_removed", "x\n", "", "@@ -1 +0,0 @@\n-x\n"},
        DiffCase{"line_feed_added", "a\nb", "a\nb\n",
                 "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        DiffCase{"one_line_removed", "a\nb\nc\n", "a\nc\n", "@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
        DiffCase{"far_apart_two_hunks", numbers(1, 20),
                 numbers(1, 20, {{5, "five"}, {16, "sixteen"}}),
                 "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"
                 "@@ -13,7 +13,7 @@\n 13\n 14\n 15\n-16\n+sixteen\n 17\n 18\n 19\n"},
        DiffCase{"six_apart_one_hunk", numbers(1, 12), numbers(1, 12, {{3, "three"}, {10, "ten"}}),
                 "@@ -1,12 +1,12 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n 7\n 8\n 9\n-10\n+ten\n"
                 " 11\n 12\n"}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

TEST(UnifiedDiffTest, EqualTextsGiveNothing) {
  EXPECT_EQ(unified_diff("a\nb\n", "a\nb\n", "old", "new", false), "");
  EXPECT_EQ(unified_diff("", "", "old", "new", false), "");
}

// The kept line " a" carries no codes, not even a reset.
TEST(UnifiedDiffTest, ColourWrapsEveryKindOfLine) {
  EXPECT_EQ(unified_diff("a\nb\n", "a\nc\n", "old", "new", true),
            "\033[1m--- old\033[0m\n\033[1m+++ new\033[0m\n\033[36m@@ -1,2 +1,2 @@\033[0m\n"
            " a\n\033[31m-b\033[0m\n\033[32m+c\033[0m\n");
}

// Lines of a text as the diff sees them.
std::vector<std::string> lines_of(const std::string& text) {
  // getline drops the line feed, so a last line with one and a last line without one look the same
  // here; apply puts a feed back after each line.
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Applies a diff (of texts whose lines all end in a line feed) to old_text; counts changed lines.
std::string apply(const std::string& old_text, const std::string& diff, int& changes) {
  std::vector<std::string> old_lines = lines_of(old_text);
  std::vector<std::string> diff_lines = lines_of(diff);
  std::string result;
  size_t next_old = 0;  // 0-based
  changes = 0;
  // The first two lines are the "---" and "+++" headers. An empty diff skips the loop, and
  // old_text comes back as it was.
  for (size_t i = 2; i < diff_lines.size(); ++i) {
    const std::string& line = diff_lines[i];
    if (line.rfind("@@ -", 0) == 0) {
      // stoul stops at the first character that is not a digit, so "@@ -13,7 +13,7 @@" gives 13.
      size_t old_start = std::stoul(line.substr(4));
      size_t comma = line.find(',');
      size_t space = line.find(' ', 4);
      // The first comma counts only if it comes before the space that ends the old range. In "@@
      // -1 +0,0 @@" it belongs to the new range, so the old count is 1.
      size_t old_count = comma < space ? std::stoul(line.substr(comma + 1)) : 1;
      size_t first = old_count == 0 ? old_start : old_start - 1;
      while (next_old < first) result += old_lines[next_old++] + "\n";
      continue;
    }
    EXPECT_FALSE(line.empty());
    if (line[0] == ' ' || line[0] == '-') {
      EXPECT_LT(next_old, old_lines.size());
      // EXPECT_LT does not stop the function, so this check keeps a wrong diff from reading past
      // the end.
      if (next_old < old_lines.size()) {
        EXPECT_EQ(old_lines[next_old], line.substr(1));
      }
      ++next_old;
    }
    if (line[0] == ' ' || line[0] == '+') result += line.substr(1) + "\n";
    // A replaced line counts twice, as one removal and one addition.
    if (line[0] != ' ') ++changes;
  }
  while (next_old < old_lines.size()) result += old_lines[next_old++] + "\n";
  return result;
}

// The fewest changed lines from a to b: |a| + |b| - 2 * longest common subsequence.
int fewest_changes(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // common[i][j] is the longest common subsequence of the first i lines of a and the first j of b;
  // row and column 0 stay 0 for an empty side.
  std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      common[i][j] = a[i - 1] == b[j - 1] ? common[i - 1][j - 1] + 1
                                          : std::max(common[i - 1][j], common[i][j - 1]);
    }
  }
  // Each common line saves one removal and one addition: two texts of 3 lines with 2 in common
  // need 3 + 3 - 4 = 2 changes.
  return static_cast<int>(a.size() + b.size()) - 2 * common[a.size()][b.size()];
}

TEST(UnifiedDiffTest, RandomTextsPatchBackWithTheFewestChanges) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(1219);
  for (int round = 0; round < 2000; ++round) {
    auto make = [&random] {
      std::string text;
      // From 0 to 29 lines, so empty texts occur too. Two texts together stay far below
      // MAX_DIFF_EDITS, so the search never gives up and the fewest changes can be demanded.
      int count = static_cast<int>(random() % 30);
      for (int i = 0; i < count; ++i)
        text += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
      return text;
    };
    std::string old_text = make();
    std::string new_text = make();
    std::string diff = unified_diff(old_text, new_text, "old", "new", false);
    int changes = 0;
    ASSERT_EQ(apply(old_text, diff, changes), new_text) << "old:\n"
                                                        << old_text << "new:\n"
                                                        << new_text << "diff:\n"
                                                        << diff;
    ASSERT_EQ(changes, fewest_changes(lines_of(old_text), lines_of(new_text))) << diff;
  }
}

// No old line equals a new one, so the middle needs 4000 changes, twice the bound. The shared
// first line checks that the common start is still kept out of the replaced part.
TEST(UnifiedDiffTest, BeyondTheEditBoundTheMiddleIsReplacedWhole) {
  std::string old_text, new_text;
  for (int i = 0; i < MAX_DIFF_EDITS; ++i) {
    old_text += "old " + std::to_string(i) + "\n";
    new_text += "new " + std::to_string(i) + "\n";
  }
  std::string diff = unified_diff("same\n" + old_text, "same\n" + new_text, "old", "new", false);
  int changes = 0;
  EXPECT_EQ(apply("same\n" + old_text, diff, changes), "same\n" + new_text);
  EXPECT_EQ(changes, 2 * MAX_DIFF_EDITS);
}

}  // namespace

}  // namespace suite

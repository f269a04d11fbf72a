/*
 * Checks the counting and the listing of interleavings against each other and against known
 * numbers. file_with_steps() builds a bare case file from step counts alone. The table test feeds
 * such files to count_interleavings(), and the listing tests let add_every_interleaving() extend
 * one, then reduce its permutations to strings of session numbers that are easy to compare.
 */
#include "conctest/case_interleavings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace conctest {

namespace {

// A file with sessions holding the given numbers of steps, named s<session>_<step>.
CaseFile file_with_steps(const std::vector<int>& steps_per_session) {
  CaseFile file;
  for (size_t s = 0; s < steps_per_session.size(); ++s) {
    std::string session_name = std::string("s").append(std::to_string(s));
    file.sessions.push_back(CaseSession{session_name, 0, {}, {}});
    for (int i = 0; i < steps_per_session[s]; ++i) {
      std::string step_name = session_name;
      step_name.append("_").append(std::to_string(i));
      // Steps are appended session by session, so within a session a higher index means a later
      // step. {2, 1, 2} gives steps 0 and 1 to session 0, step 2 to session 1, and steps 3 and 4
      // to session 2.
      file.steps.push_back(CaseStep{step_name, 0, s, {}});
    }
  }
  return file;
}

struct CountCase {
  std::vector<int> steps_per_session;
  int64_t count;
};

// GoogleTest finds this by argument-dependent lookup and prints the step counts when a row fails,
// instead of the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) {
  for (int n : c.steps_per_session) *os << n << ' ';
}

// A case's name: its steps per session, "Steps_2_0_3", or "NoSessions".
std::string count_case_name(const testing::TestParamInfo<CountCase>& info) {
  if (info.param.steps_per_session.empty()) return "NoSessions";
  std::string name = "Steps";
  // GoogleTest wants parameter names that are unique and free of blanks and punctuation, hence the
  // underscores between the counts.
  for (int n : info.param.steps_per_session) name.append("_").append(std::to_string(n));
  return name;
}

class CountInterleavingsTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountInterleavingsTest, IsTheMultinomialCoefficientUpToTheLimit) {
  EXPECT_EQ(count_interleavings(file_with_steps(GetParam().steps_per_session)), GetParam().count);
}

// {3, 0, 2} traced: the first session keeps the count at 1 with three steps placed, the empty one
// adds nothing, and the last gives 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. With three sessions of 1000
// steps the second session reaches 1001, then 1001 * 1002 / 2 = 501501, and the count stops there.
INSTANTIATE_TEST_SUITE_P(
    Table, CountInterleavingsTest,
    testing::Values(CountCase{{}, 1}, CountCase{{0, 0}, 1}, CountCase{{5}, 1}, CountCase{{2, 1}, 3},
                    CountCase{{2, 2}, 6}, CountCase{{3, 0, 2}, 10}, CountCase{{2, 2, 2}, 90},
                    CountCase{{1, 1, 1, 1, 1, 1, 1, 1}, 40320},
                    // C(17, 8) = 24310, C(18, 9) = 48620, C(19, 9) = 92378: all within.
                    CountCase{{9, 10}, 92378},
                    // 9! and C(20, 10) = 184756 are past the limit.
                    CountCase{{1, 1, 1, 1, 1, 1, 1, 1, 1}, MAX_INTERLEAVINGS + 1},
                    CountCase{{10, 10}, MAX_INTERLEAVINGS + 1},
                    // Huge counts stop at the limit instead of overflowing.
                    CountCase{{1000, 1000, 1000}, MAX_INTERLEAVINGS + 1}),
    count_case_name);

// Each permutation as the sequence of its step names' session digits, e.g. "010".
std::vector<std::string> session_sequences(const CaseFile& file) {
  std::vector<std::string> sequences;
  for (const CasePermutation& permutation : file.permutations) {
    std::string sequence;
    for (const PermutationEntry& entry : permutation.entries) {
      // Gives one digit per step only while session numbers stay below 10; with more sessions,
      // comparing the strings would no longer follow the order of the numbers.
      sequence += std::to_string(file.steps[entry.step].session);
    }
    sequences.push_back(sequence);
  }
  return sequences;
}

// Five steps in groups of 2, 1 and 2 have 5! / (2! * 1! * 2!) = 30 interleavings, from the sorted
// sequence 00122 to its reverse 22100.
TEST(AddEveryInterleavingTest, ListsEachInterleavingOnceInLexicographicOrder) {
  CaseFile file = file_with_steps({2, 1, 2});
  add_every_interleaving(file);
  std::vector<std::string> sequences = session_sequences(file);
  ASSERT_EQ(static_cast<int64_t>(sequences.size()), count_interleavings(file));
  EXPECT_EQ(sequences.front(), "00122");
  EXPECT_EQ(sequences[1], "00212");
  EXPECT_EQ(sequences.back(), "22100");
  EXPECT_TRUE(std::is_sorted(sequences.begin(), sequences.end()));
  // is_sorted() lets equal neighbours pass, so the size of the set is what proves that no sequence
  // is repeated.
  EXPECT_EQ(std::set<std::string>(sequences.begin(), sequences.end()).size(), sequences.size());
  for (const CasePermutation& permutation : file.permutations) {
    EXPECT_EQ(permutation.line, 0);
    // Each session's steps come in their own order.
    std::vector<size_t> last_of_session(3, 0);
    // Needed besides last_of_session because 0 is a real step index: without it, step 0 would be
    // compared with the initial 0 and fail.
    std::vector<bool> seen(3, false);
    for (const PermutationEntry& entry : permutation.entries) {
      size_t session = file.steps[entry.step].session;
      if (seen[session]) {
        EXPECT_GT(entry.step, last_of_session[session]);
      }
      seen[session] = true;
      last_of_session[session] = entry.step;
      EXPECT_TRUE(entry.markers.empty());
    }
  }
}

// The sequence of session numbers is empty here, yet its single arrangement still counts as one
// permutation, in line with a count of 1.
TEST(AddEveryInterleavingTest, AFileWithoutStepsHasTheEmptyPermutation) {
  CaseFile file = file_with_steps({0, 0});
  add_every_interleaving(file);
  ASSERT_EQ(file.permutations.size(), 1u);
  EXPECT_TRUE(file.permutations[0].entries.empty());
}

}  // namespace

}  // namespace conctest

/*
 * Checks the sequence against three references: known draws, the C library's rand(), and its own
 * single steps. The first two pin down what next() returns; the later tests build on that by
 * comparing skip() and take() with draws made one at a time. Each sequence is seeded before its
 * first draw.
 */
#include "generator/random_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "generator/testing/generator_test_support.h"

namespace generator {

namespace {

TEST(RandomSequence, FirstDrawsAfterSeed1219) {
  RandomSequence sequence;
  sequence.seed(1219);
  const uint32_t expected[] = {1826064833, 50610232, 1956456538, 417614096, 134019411};
  for (uint32_t value : expected) EXPECT_EQ(sequence.next(), value);
  EXPECT_EQ(sequence.position(), 5u);
}

// The sequence must be the C library's, draw for draw.
void expect_same_as_c_library(uint32_t seed, uint64_t draws) {
  RandomSequence sequence;
  sequence.seed(seed);
  srand(seed);
  for (uint64_t i = 0; i < draws; ++i) {
    uint32_t ours = sequence.next();
    uint32_t theirs = static_cast<uint32_t>(rand());
    if (ours != theirs) {
      FAIL() << "seed " << seed << ", draw " << i << ": " << ours << " != " << theirs;
    }
  }
}

TEST(RandomSequence, EqualsCLibraryRandForTheFirst100MillionDrawsOfSeed1219) {
  expect_same_as_c_library(1219, 100'000'000);
}

TEST(RandomSequence, EqualsCLibraryRandForOtherSeeds) {
  // Seeding treats several of these specially: 0 is replaced by 1, 2147483647 makes r[1] to r[30]
  // all 0, and seeds from 2147483648 on enter as negative numbers. 127773 splits into hi = 1 and
  // lo = 0, giving -2836, which is lifted to 2147480811.
  for (uint32_t seed : {0u, 1u, 2u, 42u, 127773u, 2147483647u, 2147483648u, 4294967295u}) {
    expect_same_as_c_library(seed, 1'000'000);
  }
}

// Jumps to batch edges, the lag, and the table boundaries of a run.
TEST(RandomSequence, SkipEqualsSingleDraws) {
  expect_jumps_equal_steps(1219,
                           {0, 1, 8, 9, 30, 31, 39, 40, 41, 1023, 1024, 1025, 4200, 46200,
                            239046203, 275046203, 277596203, 652596203, 660296203},
                           2000);
}

TEST(RandomSequence, SkipFromAnyPlaceInABatchComposes) {
  // Start 3 leaves 1021 words in the batch, so a distance of 1000 only moves the index; start 500
  // leaves 524, and the same distance has to jump.
  for (uint64_t start : {0, 3, 500, 1023, 1024, 5000}) {
    for (uint64_t distance : {1, 17, 40, 1000, 1000003}) {
      RandomSequence once;
      once.seed(7);
      once.skip(start + distance);
      RandomSequence twice;
      twice.seed(7);
      for (uint64_t i = 0; i < start; ++i) twice.next();
      twice.skip(distance);
      ASSERT_EQ(twice.position(), start + distance);
      for (int i = 0; i < 100; ++i)
        ASSERT_EQ(once.next(), twice.next()) << start << "," << distance;
    }
  }
}

TEST(RandomSequence, TakeReturnsTheNextRawWords) {
  RandomSequence a, b;
  a.seed(1219);
  b.seed(1219);
  a.next();  // fills the first batch
  b.next();
  // Without the draw above the batch would still be empty and take() would return null.
  const uint32_t* words = a.take(50);
  ASSERT_NE(words, nullptr);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(words[i] >> 1, b.next());
  EXPECT_EQ(a.position(), b.position());
  EXPECT_EQ(a.take(RandomSequence::BATCH), nullptr);  // never more than the batch holds
}

}  // namespace

}  // namespace generator

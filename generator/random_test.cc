/*
 * Pins the values RandomGenerator produces and the number of draws it takes from one shared
 * sequence. init() puts that sequence back to position 0 and drops the NURand constants, so the
 * tests of values and positions begin with it, and position() then tells the draws made since.
 * Last names come from a number alone and need no init().
 */
#include "generator/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace generator {

namespace {

uint64_t position() { return RandomGenerator::sequence().position(); }

// Each example is the first operation called after init().
TEST(RandomGenerator, FirstValuesAfterInit) {
  char name[11];
  RandomGenerator::init();
  RandomGenerator::generate_random_str(name, 10);
  EXPECT_STREQ(name, "b4cEPjQqdH");

  RandomGenerator::init();
  EXPECT_EQ(RandomGenerator::generate_random_float(100, 1000), 933.5f);

  RandomGenerator::init();
  // The first NURand after init() also draws the three constants checked below. The second call,
  // with the same arguments, keeps them and gives another value only because the sequence has
  // moved on.
  EXPECT_EQ(RandomGenerator::NURand(255, 0, 999), 604);
  EXPECT_EQ(RandomGenerator::nurand_constants().c_255, 193);
  EXPECT_EQ(RandomGenerator::nurand_constants().c_1023, 56);
  EXPECT_EQ(RandomGenerator::nurand_constants().c_8191, 2138);
  EXPECT_EQ(RandomGenerator::NURand(255, 0, 999), 880);
}

TEST(RandomGenerator, InitForgetsNURandConstants) {
  RandomGenerator::init();
  RandomGenerator::NURand(255, 0, 999);
  RandomGenerator::init();
  EXPECT_EQ(RandomGenerator::NURand(255, 0, 999), 604);
  // Three draws for the constants and two for the value. Had init() kept the constants, the
  // position would be 2.
  EXPECT_EQ(position(), 5u);
}

// One operation, the label shown when it fails, and the draws it must make from a fresh init().
struct DrawCase {
  const char* operation;
  std::function<void()> call;
  uint64_t draws;
};

TEST(RandomGenerator, EveryOperationMakesItsFixedNumberOfDraws) {
  char buffer[64], s1[21], s2[21], city[21], state[3], zip[10];
  // A range with a single value, 5 to 5, still costs its draw, and varchar 2..2 makes one draw
  // besides its two characters. The address makes 73 draws for 71 characters: 60 in the streets
  // and city, 2 in the state and 9 in the zip.
  const DrawCase cases[] = {
      {"int", [] { RandomGenerator::generate_random_int(5, 5); }, 1},
      {"float", [] { RandomGenerator::generate_random_float(0, 1); }, 2},
      {"str 0", [&] { RandomGenerator::generate_random_str(buffer, 0); }, 0},
      {"str 50", [&] { RandomGenerator::generate_random_str(buffer, 50); }, 50},
      {"numer_str 16", [&] { RandomGenerator::generate_random_numer_str(buffer, 16); }, 16},
      {"varchar 2..2", [&] { RandomGenerator::generate_random_varchar(buffer, 2, 2); }, 3},
      {"address", [&] { RandomGenerator::generate_randome_address(s1, s2, city, state, zip); }, 73},
      {"lastname", [&] { RandomGenerator::generate_random_lastname(371, buffer); }, 0},
  };
  for (const DrawCase& c : cases) {
    // Back to position 0, so that the position after the call is the number of draws of this case
    // alone.
    RandomGenerator::init();
    c.call();
    EXPECT_EQ(position(), c.draws) << c.operation;
  }
  RandomGenerator::init();
  RandomGenerator::NURand(255, 0, 999);
  EXPECT_EQ(position(), 5u) << "first NURand";
  RandomGenerator::NURand(255, 0, 999);
  EXPECT_EQ(position(), 7u) << "second NURand";
}

TEST(RandomGenerator, TextShapes) {
  RandomGenerator::init();
  char buffer[64] = "untouched";
  // Length 0 must still write the terminator, or the old text would remain in the buffer.
  RandomGenerator::generate_random_str(buffer, 0);
  EXPECT_STREQ(buffer, "");

  RandomGenerator::generate_random_numer_str(buffer, 16);
  EXPECT_EQ(std::strlen(buffer), 16u);
  EXPECT_EQ(std::strspn(buffer, "0123456789"), 16u);

  // Long runs straddle batch edges: all characters still come from the alphabet.
  for (int i = 0; i < 3000; ++i) {
    RandomGenerator::generate_random_str(buffer, 50);
    ASSERT_EQ(std::strlen(buffer), 50u);
    ASSERT_EQ(std::strspn(buffer, RandomGenerator::alphabets), 50u);
  }
  char s1[21], s2[21], city[21], state[3], zip[10];
  RandomGenerator::generate_randome_address(s1, s2, city, state, zip);
  EXPECT_EQ(std::strlen(s1) + std::strlen(s2) + std::strlen(city), 60u);
  EXPECT_EQ(std::strlen(state), 2u);
  EXPECT_EQ(std::strlen(zip), 9u);
}

TEST(RandomGenerator, AllSixtyTwoCharactersOccur) {
  RandomGenerator::init();
  std::set<char> seen;
  char buffer[51];
  for (int i = 0; i < 200; ++i) {
    RandomGenerator::generate_random_str(buffer, 50);
    // The range stops before the terminator at buffer[50], which would otherwise count as a 63rd
    // character.
    seen.insert(buffer, buffer + 50);
  }
  EXPECT_EQ(seen.size(), 62u);
}

TEST(RandomGenerator, FloatsHaveOneOfFiveFractionsAndStayInRange) {
  RandomGenerator::init();
  // These fractions are exact in binary, as in 0.3125 = 5/16, so floats can be looked up in a set
  // without a tolerance.
  const std::set<float> fractions = {0.625f, 0.125f, 0.5f, 0.25f, 0.3125f};
  std::set<float> seen;
  for (int i = 0; i < 10000; ++i) {
    float unit = RandomGenerator::generate_random_float(0, 1);
    ASSERT_TRUE(fractions.count(unit)) << unit;
    seen.insert(unit);
    float price = RandomGenerator::generate_random_float(100, 1000);
    // The bounds are the lowest whole part with the smallest fraction, 100 + 0.125, and the
    // highest with the largest, 999 + 0.625.
    ASSERT_GE(price, 100.125f);
    ASSERT_LE(price, 999.625f);
  }
  EXPECT_EQ(seen, fractions);
}

TEST(RandomGenerator, IntsCoverBothBounds) {
  RandomGenerator::init();
  std::set<int> seen;
  for (int i = 0; i < 10000; ++i) {
    int value = RandomGenerator::generate_random_int(10, 100);
    ASSERT_GE(value, 10);
    ASSERT_LE(value, 100);
    seen.insert(value);
  }
  // Both ends belong to the range: 100 - 10 + 1 = 91 values.
  EXPECT_EQ(seen.size(), 91u);
}

// Each decimal digit picks a syllable of four letters, leading zeros included: 371 gives PRII,
// CALL, OUGH. Three syllables and the terminator fill the 13 bytes of name.
TEST(RandomGenerator, LastNames) {
  char name[13];
  const std::pair<int, const char*> examples[] = {
      {0, "BARRBARRBARR"}, {371, "PRIICALLOUGH"}, {604, "ANTIBARRPRES"}, {999, "EINGEINGEING"}};
  for (auto [number, expected] : examples) {
    RandomGenerator::generate_random_lastname(number, name);
    EXPECT_STREQ(name, expected);
  }
  std::set<std::string> names;
  for (int number = 0; number < 1000; ++number) {
    RandomGenerator::generate_random_lastname(number, name);
    ASSERT_EQ(std::strlen(name), 12u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
}

}  // namespace

}  // namespace generator

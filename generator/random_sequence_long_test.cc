// Jumps across the whole length of a run, checked against stepping draw by draw.
#include <gtest/gtest.h>

#include "generator/random_sequence.h"
#include "generator/testing/generator_test_support.h"

namespace generator {

namespace {

TEST(RandomSequenceLong, SkipEqualsSingleDrawsPast2To31) {
  expect_jumps_equal_steps(1219, {1455000000, 2147483647, 2147483648, 2147483649, 2175296203},
                           1000);
}

}  // namespace

}  // namespace generator

// Jumps across the whole length of a run, checked against stepping draw by draw.
#include <gtest/gtest.h>

#include "generator/random_sequence.h"

namespace {

TEST(RandomSequenceLong, SkipEqualsSingleDrawsPast2To31) {
  const uint64_t targets[] = {1455000000, 2147483647, 2147483648, 2147483649, 2175296203ull};
  RandomSequence stepped;
  stepped.seed(1219);
  for (uint64_t target : targets) {
    while (stepped.position() < target) stepped.next();
    RandomSequence jumped;
    jumped.seed(1219);
    jumped.skip(target);
    RandomSequence probe = stepped;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(jumped.next(), probe.next()) << target << "+" << i;
  }
}

}  // namespace

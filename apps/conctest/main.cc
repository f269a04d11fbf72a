/*
 * Runs conctest_main, whose result becomes the exit status, after ensuring standard descriptors.
 */
#include "common/standard_descriptors.h"
#include "apps/conctest/conctest.h"

int main(int argc, char* argv[]) {
  common::ensure_standard_descriptors();
  return conctest::conctest_main(argc, argv);
}

/*
 * Calls ensure_standard_descriptors before anything else, then exits with the result of
 * conctest_crash_main.
 */
#include "common/standard_descriptors.h"
#include "crash/crash_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return crash::conctest_crash_main(argc, argv);
}

/*
 * Hands the command line to conctest_main and returns its exit status.
 */
#include "conctest/conctest.h"

int main(int argc, char* argv[]) { return conctest_main(argc, argv); }

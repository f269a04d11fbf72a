/*
 * Hands the command line to the suite and returns its status.
 */
#include "suite/suite_app.h"

int main(int argc, char* argv[]) { return suite::conctest_suite_main(argc, argv); }

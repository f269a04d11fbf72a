/*
 * Hands the command line to conctest_explore_main and returns its exit status.
 */
#include "explore/explore_app.h"

int main(int argc, char* argv[]) { return explore::conctest_explore_main(argc, argv); }

/*
 * Passes the command line on and exits with the returned status.
 */
#include "stress/stress_app.h"

int main(int argc, char* argv[]) { return stress::conctest_stress_main(argc, argv); }

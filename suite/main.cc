#include "suite/suite_app.h"

int main(int argc, char* argv[]) { return conctest_suite_main(argc, argv); }

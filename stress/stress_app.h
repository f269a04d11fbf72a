#pragma once
// conctest-stress as a whole: reads the command line, runs the workload (or reads a history),
// checks it, prints and writes what it found and returns the exit status.

namespace stress {

int conctest_stress_main(int argc, char* argv[]);

}  // namespace stress

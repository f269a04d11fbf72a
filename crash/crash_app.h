#pragma once
// conctest-crash as a function, so that main stays a one-liner.

namespace crash {

// Runs conctest-crash with argc/argv; returns the exit status: 0 nothing found, 4 a finding, 1
// the tool could not run, 2 a bad command line.
int conctest_crash_main(int argc, char** argv);

}  // namespace crash

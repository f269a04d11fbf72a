#pragma once
// The conctest run: one concurrency test case from the command line to the reply log.

// Runs `conctest [-s socket_path] [-h host] [-p port] test_case output_file` and returns the exit
// status (0 after a complete run, 1 after the usage message or an unopenable output file). A
// malformed test case, a failed connection and a failed send end the process with status 1 from
// inside the call. Parses the process's options with getopt, so call it once per process.
int conctest_main(int argc, char* argv[]);

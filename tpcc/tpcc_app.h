#pragma once
// tpcc's program: the command line parsed, the command run, its output printed, the exit status
// returned (0 success, 1 a failed load, run or check, 2 a bad command line).

namespace tpcc {

int tpcc_main(int argc, char** argv);

}  // namespace tpcc

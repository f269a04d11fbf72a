#pragma once
// tpcc merge FILE.json... --json FILE [--report FILE.html]: the runs' JSON files merged into one
// (run_merge.h), and its HTML report.

#include <cstdio>
#include <string>
#include <vector>

namespace tpcc {

// Runs tpcc merge with args (after "merge"). Prints the merged summary on out; a bad command line
// is one line on err and 2, a file that cannot be read, parsed, merged or written one line and 1.
int merge_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tpcc

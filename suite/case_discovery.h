#pragma once
// Finding the cases of a suite: case files named on the command line, and the case files directly
// in directories named there, each with its report name and its expected transcript's path.

#include <string>
#include <vector>

#include "common/status.h"

namespace suite {

struct SuiteCase {
  std::string path;           // the case file, as given or as directory + "/" + file name
  std::string name;           // shown in the report: path as given, or relative to the directory
                              // given, without its extension
  std::string expected_path;  // the path with its extension replaced by ".expected"
};

// True for a file name ending in ".case" or ".spec" with something before it.
bool is_case_file_name(const std::string& file_name);

// Appends the cases of every path to cases, in the order of paths; a directory's case files (not
// those of its subdirectories) come sorted by file name in byte order. Fails, for example with
// "cannot find PATH: No such file or directory", when a path does not exist, cannot be read, or is
// a file that is not a case file, and when two cases would share one expected file (X.case and
// X.spec, or a case given twice).
common::Status discover_cases(const std::vector<std::string>& paths, std::vector<SuiteCase>& cases);

}  // namespace suite

/*
 * Helpers for the end-to-end tests: they start the program with a time limit, list a directory and
 * count the steps in a case file's text.
 */
#include "explore/testing/explore_process.h"

#include <dirent.h>

#include <algorithm>

#include "testsupport/child_process.h"

namespace explore {

ExploreOutcome run_explore(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv, 120'000);
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives names in no particular order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int> steps_per_session(const std::string& text) {
  std::vector<int> steps;
  size_t at = 0;
  while ((at = text.find("\nstep ", at)) != std::string::npos) {
    at += 6;
    std::string name = text.substr(at, text.find(' ', at) - at);
    // A begin opens a new count and later steps go to the newest one, so each session's steps must
    // follow its own begin. The names s1_begin, s1_a, s1_commit, s2_begin, s2_commit give 1, 0.
    if (name.size() > 6 && name.compare(name.size() - 6, 6, "_begin") == 0) {
      steps.push_back(0);
    } else if (name.find("_commit") == std::string::npos &&
               name.find("_rollback") == std::string::npos && !steps.empty()) {
      ++steps.back();
    }
  }
  return steps;
}

}  // namespace explore

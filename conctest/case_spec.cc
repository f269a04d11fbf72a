/*
 * Builds a CaseFile in two passes. The first flattens the sessions' steps into one list, each step
 * keeping its session's index. The second splits the permutation strings into words and resolves
 * step names to indices in that list, so it has to come last.
 */
#include "conctest/case_spec.h"

#include <gtest/gtest.h>

#include <sstream>

CaseFile make_case(const std::vector<SessionSpec>& sessions,
                   const std::vector<std::string>& permutations, std::vector<std::string> setup,
                   std::vector<std::string> teardown) {
  CaseFile file;
  file.setup_sqls = std::move(setup);
  file.teardown_sqls = std::move(teardown);
  for (const SessionSpec& session : sessions) {
    file.sessions.push_back({session.name, 0, session.setup, session.teardown});
    for (const StepSpec& step : session.steps) {
      // The session was pushed just above, so size() - 1 is its index, 0 for the first.
      file.steps.push_back({step.name, 0, file.sessions.size() - 1, step.sqls});
    }
  }
  auto step_index = [&file](const std::string& name) {
    for (size_t i = 0; i < file.steps.size(); ++i) {
      if (file.steps[i].name == name) return i;
    }
    // Marks the test failed without stopping it; parsing goes on with index 0.
    ADD_FAILURE() << "no step " << name;
    return size_t{0};
  };
  for (const std::string& text : permutations) {
    CasePermutation permutation;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
      PermutationEntry entry;
      size_t open = word.find('(');
      entry.step = step_index(word.substr(0, open));
      if (open != std::string::npos) {
        // In "s2a(s1b)" open is 3 and the size 8, so 3 characters from index 4 give "s1b"; the
        // word must end in ')'.
        std::string list = word.substr(open + 1, word.size() - open - 2);
        std::istringstream markers(list);
        std::string marker;
        while (std::getline(markers, marker, ',')) {
          StepMarker m;
          m.any_session = marker == "*";
          if (!m.any_session) m.step = step_index(marker);
          entry.markers.push_back(m);
        }
      }
      permutation.entries.push_back(entry);
    }
    file.permutations.push_back(permutation);
  }
  return file;
}

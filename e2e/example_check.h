#pragma once
// What the example regression tests share: the case names the build found, and the comparison of
// a run's output with its checked-in expected file (or, with REFSERVER_UPDATE_EXPECTED=1, the
// rewriting of that file).

#include <string>
#include <vector>

namespace e2e {

// The names in a comma-separated list such as the build passes in (empty names dropped).
std::vector<std::string> example_names(const std::string& comma_separated);

// Compares the file at actual_path with the file at expected_path as a GoogleTest expectation;
// `what` names the output in messages ("reply log", "transcript"). With REFSERVER_UPDATE_EXPECTED=1
// it writes the actual output to expected_path instead and skips the test.
void check_against_expected(const std::string& actual_path, const std::string& expected_path,
                            const std::string& what);

}  // namespace e2e

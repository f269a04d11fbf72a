#pragma once
// The anomaly catalogue: the names of its tests, in the order they are run and reported, the file
// of each in a catalogue directory, and where the program finds the catalogue by default.

#include <optional>
#include <string>
#include <vector>

namespace isolation {

// The one table every case of the catalogue makes in its setup and drops in its teardown.
constexpr const char* CATALOGUE_TABLE = "conctest_test";

// The tests of the catalogue, weakest anomaly first: G0, G1a, G1b, G1c, OTV, PMP, PMP-write, P4,
// G-single, G-single-predicate, G-single-write, G2-item, G2, read-only. Each is NAME.spec in the
// catalogue directory.
const std::vector<std::string>& anomaly_names();

// The path of test name's case file in directory.
std::string anomaly_case_path(const std::string& directory, const std::string& name);

// The first of these directories that holds G0.spec: share/conctest/anomalies beside the
// program's bin directory (the installed tree, found from /proc/self/exe), then source_directory
// (the source tree's anomalies/, compiled into the program for runs from the build tree).
// Nothing when neither does.
std::optional<std::string> default_catalogue_directory(const std::string& source_directory);

}  // namespace isolation

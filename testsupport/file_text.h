#pragma once
// Whole files as strings, for tests that write inputs and read back what a program wrote.

#include <string>

namespace test_support {

// The whole content of the file at `path`, byte for byte; "" when it cannot be read. `readable`,
// when given, tells which of the two an empty result is.
std::string read_file(const std::string& path, bool* readable = nullptr);

// Replaces the file at `path` with `content`; false when it cannot be written.
bool write_file(const std::string& path, const std::string& content);

}  // namespace test_support

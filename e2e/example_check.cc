/*
 * Splits a list of case names for use as test parameters, and either compares an output file with
 * its expected file or overwrites the expected one. The actual file is read first in both modes,
 * so missing output fails before anything is written.
 */
#include "e2e/example_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "testsupport/file_text.h"

namespace e2e {

std::vector<std::string> example_names(const std::string& comma_separated) {
  std::vector<std::string> names;
  std::stringstream list(comma_separated);
  std::string name;
  while (std::getline(list, name, ',')) {
    // "a,,b," gives a and b.
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

void check_against_expected(const std::string& actual_path, const std::string& expected_path,
                            const std::string& what) {
  bool ok = false;
  const std::string actual = test_support::read_file(actual_path, &ok);
  ASSERT_TRUE(ok) << "no " << what << " at " << actual_path;
  const char* update = std::getenv("REFSERVER_UPDATE_EXPECTED");
  // The value must be exactly "1"; with "0" or "yes" the files are compared.
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(test_support::write_file(expected_path, actual))
        << "cannot write " << expected_path;
    // Returns from this function alone; the calling test continues after the call.
    GTEST_SKIP() << "wrote " << expected_path;
  }
  const std::string expected = test_support::read_file(expected_path, &ok);
  ASSERT_TRUE(ok) << "no expected " << what << " " << expected_path
                  << "; run with REFSERVER_UPDATE_EXPECTED=1 to create it";
  EXPECT_EQ(actual, expected) << what << " differs from " << expected_path;
}

}  // namespace e2e

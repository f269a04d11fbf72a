/*
 * Makes a uniquely named directory on construction and deletes its tree on destruction, reporting
 * trouble with either as a failure of the running test.
 */
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/error_text.h"

namespace test_support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dbtest-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy;
  // pattern stays intact for the message.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) {
    path_ = buffer.data();
  } else {
    ADD_FAILURE() << common::system_error("cannot make a temporary directory " + pattern);
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);  // does not follow symbolic links
  EXPECT_FALSE(error) << "cannot remove " << path_ << ": " << error.message();
}

}  // namespace test_support

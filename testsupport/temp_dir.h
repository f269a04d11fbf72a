#pragma once
// TempDir: a fresh directory for one test, removed with everything in it when the TempDir goes.
//
//   test_support::TempDir dir;
//   std::ofstream(dir.file("a.case")) << "...";
//
// It is made under $TMPDIR (or /tmp when that is unset or empty) and removed without a shell.

#include <string>

namespace test_support {

class TempDir {
 public:
  // Makes the directory; a test that cannot have one fails (path() is then "").
  TempDir();
  // Removes the directory and everything below it; symbolic links are removed, not followed.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory (`name` may hold further slashes).
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace test_support

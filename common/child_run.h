#pragma once
// Test-only: runs a program as a child process with some of its standard descriptors closed, a
// file size limit or another working directory, as the process-level tests need.

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildRun {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string directory;          // working directory; "" keeps the test's
  std::string closed;             // the descriptors of 0, 1, 2 to close, e.g. "01"
  std::string stdout_path;        // where descriptor 1 goes when open; "" for /dev/null
  std::string stderr_path;        // where descriptor 2 goes when open; "" for /dev/null
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, -1 for none
};

// Starts the child (descriptor 0 on /dev/null unless closed). Returns its pid, or -1.
pid_t start_child(const ChildRun& run);

// Waits for the child to end: its exit status, or 128 + the signal that ended it.
int wait_child(pid_t pid);

// start_child, then wait_child; -1 when it could not be started.
int run_child(const ChildRun& run);

// The whole content of the file at path; "" when it cannot be read.
std::string file_content(const std::string& path);

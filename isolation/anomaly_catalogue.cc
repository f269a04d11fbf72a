/*
 * Holds the fixed list of test names, turns a name into its case file's path, and looks for a
 * directory to read the cases from. The search tries a place relative to the running executable,
 * then the caller's directory, and probes each for the first name's file.
 */
#include "isolation/anomaly_catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace isolation {

namespace {

bool is_file(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts too; a path that cannot be
  // examined gives false.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The directory of the running program, or "" when /proc/self/exe cannot be read.
std::string program_directory() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  // readlink writes no terminating null, so the string takes its size from the returned length.
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

const std::vector<std::string>& anomaly_names() {
  // Built on the first call and kept until exit, so the returned reference stays valid. The first
  // entry is also the file that default_catalogue_directory probes for.
  static const std::vector<std::string> NAMES = {"G0",
                                                 "G1a",
                                                 "G1b",
                                                 "G1c",
                                                 "OTV",
                                                 "PMP",
                                                 "PMP-write",
                                                 "P4",
                                                 "G-single",
                                                 "G-single-predicate",
                                                 "G-single-write",
                                                 "G2-item",
                                                 "G2",
                                                 "read-only"};
  return NAMES;
}

std::string anomaly_case_path(const std::string& directory, const std::string& name) {
  return directory + "/" + name + ".spec";
}

std::optional<std::string> default_catalogue_directory(const std::string& source_directory) {
  std::vector<std::string> candidates;
  std::string bin = program_directory();
  if (!bin.empty()) candidates.push_back(bin + "/../share/conctest/anomalies");
  if (!source_directory.empty()) candidates.push_back(source_directory);
  for (const std::string& directory : candidates) {
    // One file stands for the whole directory; the other cases are not checked here.
    if (is_file(anomaly_case_path(directory, anomaly_names().front()))) return directory;
  }
  return std::nullopt;
}

}  // namespace isolation

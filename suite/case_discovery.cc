/*
 * Turns a list of paths into suite cases. discover_cases looks at each path with stat: a directory
 * is listed and its case files appended in sorted order, a case file is appended as given, and
 * anything else ends the search with a failure. Once the list is complete, a map from expected
 * path to case path finds two cases that would use the same expected file. Cases are appended
 * along the way, so a failure can leave some of them in the caller's vector.
 */
#include "suite/case_discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "common/error_text.h"

namespace suite {

namespace {

// The sizes are compared first because the subtraction would wrap around for a text shorter than
// end.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// text without its ".case" or ".spec".
std::string without_extension(const std::string& text) { return text.substr(0, text.size() - 5); }

// Both arguments must end in a five-character extension, which is cut without a check: path
// "d/b.case" shown as "b.case" gives the name "b" and the expected path "d/b.expected".
SuiteCase make_case(const std::string& path, const std::string& shown) {
  return {path, without_extension(shown), without_extension(path) + ".expected"};
}

// The case file names directly in dir, sorted in byte order.
common::Status list_case_files(const std::string& dir, std::vector<std::string>& names) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) {
    return common::Status::failure(common::system_error("cannot read directory " + dir));
  }
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (!is_case_file_name(name)) continue;
    struct stat info;
    std::string path = dir + "/" + name;
    // stat follows symbolic links, so a link to a regular file counts. An entry that stat cannot
    // examine is passed over without an error.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(handle);
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
  return common::Status();
}

}  // namespace

bool is_case_file_name(const std::string& file_name) {
  size_t slash = file_name.rfind('/');
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  return base.size() > 5 && (ends_with(base, ".case") || ends_with(base, ".spec"));
}

common::Status discover_cases(const std::vector<std::string>& paths,
                              std::vector<SuiteCase>& cases) {
  for (const std::string& path : paths) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      return common::Status::failure(common::system_error("cannot find " + path));
    }
    if (S_ISDIR(info.st_mode)) {
      std::vector<std::string> names;
      common::Status listed = list_case_files(path, names);
      if (!listed.ok()) return listed;
      std::string dir = path;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      // The root keeps its single slash, so its files become "/x.case" and not "//x.case"; "d//"
      // has become "d" by now and gives "d/".
      std::string prefix = dir == "/" ? dir : dir + "/";
      for (const std::string& name : names) cases.push_back(make_case(prefix + name, name));
    } else if (is_case_file_name(path)) {
      cases.push_back(make_case(path, path));
    } else {
      return common::Status::failure(path + " is neither a directory nor a .case or .spec file");
    }
  }
  std::map<std::string, std::string> case_by_expected;
  for (const SuiteCase& found : cases) {
    // emplace leaves an existing entry alone, so on a clash place->second is still the earlier
    // case and the message can name both.
    auto [place, is_first] = case_by_expected.emplace(found.expected_path, found.path);
    if (!is_first) {
      return common::Status::failure(place->second + " and " + found.path + " would share " +
                                     found.expected_path);
    }
  }
  return common::Status();
}

}  // namespace suite

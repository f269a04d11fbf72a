#include "common/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

FileRead read_whole_file(const std::string& path, std::string& content, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    if (errno == ENOENT) return FileRead::MISSING;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return FileRead::FAILED;
  }
  content.clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) content.append(buffer, got);
  bool failed = std::ferror(file) != 0;
  int saved_errno = errno;
  std::fclose(file);
  if (failed) {
    error = "cannot read " + path + ": " + std::strerror(saved_errno);
    return FileRead::FAILED;
  }
  return FileRead::FOUND;
}

bool write_whole_file(const std::string& path, const std::string& content, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  int saved_errno = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (!written) error = "cannot write " + path + ": " + std::strerror(saved_errno);
  return written;
}

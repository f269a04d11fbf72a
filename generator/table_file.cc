#include "generator/table_file.h"

#include <cstdio>
#include <cstring>

void write_header(const std::string& path, const char* header, OutputStatus& status) {
  FileSink file(path, FileSink::Mode::kTruncate, status);
  std::string line = std::string(header) + '\n';
  file.write(line.data(), line.size());
}

void report_write_failure(const std::string& path, int errno_value) {
  std::fprintf(stderr, "datagen: cannot write %s: %s\n", path.c_str(), std::strerror(errno_value));
}

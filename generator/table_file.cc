#include "generator/table_file.h"

#include <cstring>

void write_header(const std::string& path, const char* header, OutputStatus& status) {
  FileSink file(path, FileSink::Mode::kTruncate, status);
  std::string line = std::string(header) + '\n';
  file.write(line.data(), line.size());
}

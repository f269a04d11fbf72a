/*
 * Reads and writes whole files through binary streams, so that no byte is translated; a write is
 * judged only after close(), when buffered data has been flushed and late errors show.
 */
#include "testsupport/file_text.h"

#include <fstream>
#include <sstream>

namespace test_support {

std::string read_file(const std::string& path, bool* readable) {
  std::ifstream in(path, std::ios::binary);
  if (readable != nullptr) *readable = static_cast<bool>(in);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  return content.str();
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace test_support

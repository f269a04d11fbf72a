#include "dbclient_program/script_lines.h"

namespace dbclient_program {

std::vector<std::string> script_statements(std::string_view text) {
  std::vector<std::string> statements;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    statements.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return statements;
}

}  // namespace dbclient_program

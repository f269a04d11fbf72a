/*
 * Cuts a text at its line feeds into views of the text's own characters.
 */
#include "common/text_lines.h"

namespace common {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the line feed; after a last line without one, start becomes size() + 1, which
    // ends the loop too.
    start = end + 1;
  }
  return lines;
}

}  // namespace common

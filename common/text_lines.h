#pragma once
// The lines of a text, for code that goes over a reply, a comment or a report line by line.

#include <string_view>
#include <vector>

namespace common {

// The lines of text without their line feeds; a last line without one counts too, and an empty
// text has no lines. The views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace common

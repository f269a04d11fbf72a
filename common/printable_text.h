#pragma once
// Text from a server made safe to put in a file meant for people and for readers of UTF-8: a case
// file's comment (whose reader refuses a NUL byte) or a JSON string.

#include <string>
#include <string_view>

namespace common {

// text with every NUL byte written `\0` and every byte that is a control character (but line
// feed and tab) or not part of a valid UTF-8 sequence written `\xNN` (two lower-case hex digits);
// everything else, backslashes included, as it is.
std::string printable_text(std::string_view text);

}  // namespace common

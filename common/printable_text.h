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

// text as a JSON string literal, quotes included: `"` and `\` escaped with a backslash, every
// byte below 0x20 written `\u00NN`, every other byte as it is (so the result is UTF-8 when text
// is; printable_text first makes it so).
std::string json_string(std::string_view text);

}  // namespace common

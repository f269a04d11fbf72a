/*
 * Builds the quoted form in two passes: first the cut, then the escaping, so the limit counts
 * input bytes and the output may be longer.
 */
#include "conctest/quoted_input.h"

namespace conctest {

std::string quoted_input(std::string_view text) {
  bool cut = text.size() > QUOTED_INPUT_LIMIT;
  if (cut) {
    // text[length] exists because text is longer than the limit. With 59 x and a two-byte
    // character, length goes from 60 to 59.
    size_t length = QUOTED_INPUT_LIMIT;
    // Do not end inside a UTF-8 sequence: back up over its continuation bytes.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    text = text.substr(0, length);
  }
  static const char HEX[] = "0123456789abcdef";
  std::string out = "'";
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up do not compare as below 0x20.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += c;
    }
  }
  if (cut) out += "...";
  out += '\'';
  return out;
}

}  // namespace conctest

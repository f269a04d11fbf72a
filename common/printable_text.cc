/*
 * Turns arbitrary bytes into text fit for people or for JSON. printable_text goes through its
 * input byte by byte and asks utf8_sequence about each byte from 0x80 up, copying a valid sequence
 * whole and escaping a byte that starts none. json_string escapes only what JSON demands and does
 * not check UTF-8, so untrusted bytes go through printable_text first.
 */
#include "common/printable_text.h"

#include <cstdio>

namespace common {

namespace {

// The length of the valid UTF-8 sequence of more than one byte that starts at text[at], or 0.
size_t utf8_sequence(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
  // 0xc0 and 0xc1 are left out because they could only start overlong forms.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of text is invalid; this also keeps the loop below within text.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf)) return 0;
  }
  return length;
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\0') {
      out += "\\0";
      ++at;
    } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
      ++at;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else if (size_t length = utf8_sequence(text, at); length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Only this one byte is escaped and the next is judged afresh, so c0 af becomes `\xc0\xaf`.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
      ++at;
    }
  }
  return out;
}

std::string json_string(std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  std::string quoted = "\"";
  // The bytes must be unsigned: as a negative char, one from 0x80 up would pass for a control
  // character.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      quoted += "\\u00";
      quoted += HEX[c >> 4];
      quoted += HEX[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

}  // namespace common

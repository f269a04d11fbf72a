#include "refserver/loop/reply_format.h"

#include <vector>

namespace refserver {
namespace {

constexpr char HEX_LOWER[] = "0123456789abcdef";
constexpr char HEX_UPPER[] = "0123456789ABCDEF";

void append_hex_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HEX_LOWER[byte >> 4];
  out += HEX_LOWER[byte & 0x0F];
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Returns the length of the valid UTF-8 sequence of two or more bytes that starts at `pos`, or
// 0 when the bytes there are not one (overlong forms, surrogates and values past U+10FFFF are
// invalid).
std::size_t multibyte_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if (second < second_min || second > second_max) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[pos + i]))) return 0;
  }
  return length;
}

// Returns `prefix` + escaped `message` + LF, with the message cut (and "..." added) where the
// whole line would pass MAX_REPLY_BYTES. The cut never splits an escape or a UTF-8 sequence.
std::string format_message_line(std::string_view prefix, std::string_view message) {
  static constexpr std::string_view ELLIPSIS = "...";
  const std::size_t room = MAX_REPLY_BYTES - prefix.size() - 1;
  std::string escaped;
  std::vector<std::size_t> piece_starts;
  for (std::size_t pos = 0; pos < message.size();) {
    // Escape one character (or one invalid byte) at a time so that a cut falls between them.
    std::size_t length = 1;
    if (static_cast<unsigned char>(message[pos]) >= 0x80) {
      length = multibyte_length(message, pos);
      if (length == 0) length = 1;
    }
    const std::string piece = escape_field(message.substr(pos, length));
    if (escaped.size() + piece.size() > room) {
      while (escaped.size() + ELLIPSIS.size() > room) {
        escaped.resize(piece_starts.back());
        piece_starts.pop_back();
      }
      escaped += ELLIPSIS;
      break;
    }
    piece_starts.push_back(escaped.size());
    escaped += piece;
    pos += length;
  }
  std::string line(prefix);
  line += escaped;
  line += '\n';
  return line;
}

// Returns the longest start of the escaped line `line` that ends between two of its pieces (an
// escape, a UTF-8 sequence, a plain byte) and leaves room for "..." within `room` bytes, with
// "..." added.
std::string cut_escaped_line(std::string_view line, std::size_t room) {
  static constexpr std::string_view ELLIPSIS = "...";
  std::size_t kept = 0;
  while (kept < line.size()) {
    std::size_t length = 1;
    const auto byte = static_cast<unsigned char>(line[kept]);
    if (byte == '\\') {
      length = kept + 1 < line.size() && line[kept + 1] == 'x' ? 4 : 2;
    } else if (byte >= 0x80) {
      length = multibyte_length(line, kept);
      if (length == 0) length = 1;
    }
    if (kept + length + ELLIPSIS.size() > room) break;
    kept += length;
  }
  std::string out(line.substr(0, kept));
  out += ELLIPSIS;
  return out;
}

}  // namespace

std::string escape_field(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) {
    const auto byte = static_cast<unsigned char>(raw[pos]);
    if (byte >= 0x80) {
      const std::size_t length = multibyte_length(raw, pos);
      if (length == 0) {
        append_hex_escape(out, byte);
        ++pos;
      } else {
        out.append(raw.substr(pos, length));
        pos += length;
      }
      continue;
    }
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case COLUMN_SEPARATOR:
        out += "\\|";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          append_hex_escape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++pos;
  }
  return out;
}

std::string format_blob(std::string_view bytes) {
  std::string out = "X'";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += HEX_UPPER[byte >> 4];
    out += HEX_UPPER[byte & 0x0F];
  }
  out += '\'';
  return out;
}

std::string format_error(std::string_view message) {
  return format_message_line("ERROR: ", message);
}

std::string format_aborted(std::string_view explanation) {
  return format_message_line("ABORTED: ", explanation);
}

void ResultReply::set_header(const std::string& header_line) {
  if (!append_line(header_line)) long_header_ = header_line;
}

void ResultReply::add_row(const std::string& row_line) {
  ++rows_total_;
  if (append_line(row_line)) ++rows_shown_;
}

std::string ResultReply::finish() {
  if (!cut_) return std::move(text_);
  std::string marker;
  for (;;) {
    marker = "(result cut: " + std::to_string(rows_shown_) + " of " + std::to_string(rows_total_) +
             " rows shown)\n";
    if (text_.size() + marker.size() <= MAX_REPLY_BYTES) break;
    if (line_starts_.size() <= 1) {
      // Only the header is left, and it does not fit beside the marker: it is cut.
      if (!line_starts_.empty()) {
        long_header_ = text_.substr(0, text_.size() - 1);
        line_starts_.clear();
      }
      text_.clear();
      break;
    }
    // Make room for the marker by dropping whole rows from the end.
    text_.resize(line_starts_.back());
    line_starts_.pop_back();
    --rows_shown_;
  }
  if (long_header_) {
    text_ = cut_escaped_line(*long_header_, MAX_REPLY_BYTES - marker.size() - 1);
    text_ += '\n';
  }
  text_ += marker;
  return std::move(text_);
}

bool ResultReply::append_line(const std::string& line) {
  if (cut_) return false;
  if (text_.size() + line.size() + 1 > MAX_REPLY_BYTES) {
    cut_ = true;
    return false;
  }
  line_starts_.push_back(text_.size());
  text_ += line;
  text_ += '\n';
  return true;
}

}  // namespace refserver

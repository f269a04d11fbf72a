#include "conctest/sql_statements.h"

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> split_statements(std::string_view text) {
  std::vector<std::string> statements;
  bool in_string = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled quote inside a string closes and reopens it, which keeps the state right.
    if (text[i] == '\'') in_string = !in_string;
    if (text[i] != ';' || in_string) continue;
    if (!trim_white_space(text.substr(start, i - start)).empty()) {
      statements.emplace_back(trim_white_space(text.substr(start, i + 1 - start)));
    }
    start = i + 1;
  }
  std::string_view rest = trim_white_space(text.substr(start));
  if (!rest.empty()) statements.emplace_back(rest);
  return statements;
}

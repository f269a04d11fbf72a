/*
 * Splits a command into words when no shell is needed to read it, and gives an empty list
 * otherwise. plain_command_words checks the characters, then splits at blanks, then looks at the
 * first word, since a command of plain characters may still name something the shell itself
 * handles.
 */
#include "launch/command_words.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace launch {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '/' || c == ',' || c == ':' || c == '=' || c == '+' ||
         c == '@' || c == '%';
}

// Words the shell takes as its own rather than as a program of that name, in the shells /bin/sh
// may be: keywords and built-ins.
bool is_shell_word(std::string_view word) {
  static constexpr std::string_view words[] = {
      ".",      ":",       "alias",    "bg",       "break",   "builtin", "case",  "cd",
      "chdir",  "command", "continue", "declare",  "do",      "done",    "echo",  "elif",
      "else",   "esac",    "eval",     "exec",     "exit",    "export",  "false", "fc",
      "fg",     "fi",      "for",      "function", "getopts", "hash",    "if",    "in",
      "jobs",   "kill",    "let",      "local",    "printf",  "pwd",     "read",  "readonly",
      "return", "select",  "set",      "shift",    "source",  "test",    "then",  "time",
      "times",  "trap",    "true",     "type",     "typeset", "ulimit",  "umask", "unalias",
      "unset",  "until",   "wait",     "while"};
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

}  // namespace

std::vector<std::string> plain_command_words(const std::string& command) {
  // One other character sends the whole command to the shell. A line feed is such a character, not
  // a blank: to the shell it separates two commands.
  if (!std::all_of(command.begin(), command.end(),
                   [](char c) { return is_plain(c) || is_blank(c); })) {
    return {};
  }
  std::vector<std::string> words;
  size_t at = 0;
  while (at < command.size()) {
    if (is_blank(command[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < command.size() && !is_blank(command[end])) ++end;
    words.emplace_back(command, at, end - at);
    at = end;
  }
  // The emptiness test must come first, as words[0] needs a word. Only the first word is searched
  // for `=`: `PORT=5 srv` is refused, but `./srv --port=5` passes.
  if (words.empty() || is_shell_word(words[0]) || words[0].find('=') != std::string::npos)
    return {};
  return words;
}

}  // namespace launch

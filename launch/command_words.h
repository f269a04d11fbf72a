#pragma once
// Which server commands can be started without a shell: a command of plain words runs the same
// through `sh -c` as through an exec of its words, and the exec saves a process start per server.

#include <string>
#include <vector>

namespace launch {

// The words of command when `sh -c command` would only split it at blanks and run its first word
// as a program: it holds nothing but letters, digits, blanks and _ - . / , : = + @ %, and its first
// word is not a shell keyword or built-in and sets no variable. Otherwise empty, and the command
// needs the shell (quotes, expansions, redirections, several commands, `exec`, `VAR=value cmd`...).
std::vector<std::string> plain_command_words(const std::string& command);

}  // namespace launch

#pragma once
// Splitting of SQL text from a test case block into its statements.

#include <string>
#include <string_view>
#include <vector>

// True for the white space of a test case: space, tab, line feed, carriage return, form feed and
// vertical tab.
bool is_white_space(char c);

// The text without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

// The statements of text: it is cut after every ';' outside a single-quoted string ('' inside a
// string is a quote), each piece keeps its ';' and is trimmed, and pieces with nothing before the
// ';' are dropped. Text after the last ';' is a statement of its own when it is not blank.
std::vector<std::string> split_statements(std::string_view text);

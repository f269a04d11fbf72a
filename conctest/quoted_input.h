#pragma once
// Input text shown inside an error message: bounded in length and free of control bytes, so that
// a huge or hostile case file cannot flood or drive the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace conctest {

// How many bytes of input a message shows before it cuts.
constexpr size_t QUOTED_INPUT_LIMIT = 60;

// text in single quotes: at most QUOTED_INPUT_LIMIT bytes of it (cut at a character boundary and
// followed by "..." when longer), with \ shown as \\, line feed, carriage return and tab as \n, \r,
// \t, and every other byte below 0x20, and 0x7f, as \xHH.
std::string quoted_input(std::string_view text);

}  // namespace conctest

#pragma once
// The dbclient program: statement scripts played over one connection to the server, with their
// transcript printed, recorded or compared with an expected one.

#include <cstdio>
#include <string>
#include <vector>

namespace dbclient_program {

// Exit statuses beyond 0, a run whose every statement was answered (and whose transcript is the
// expected one).
constexpr int EXIT_DIFFERS = 1;           // the transcript differs from --expected's file
constexpr int EXIT_BAD_COMMAND_LINE = 2;  // also a file named on it that cannot be used
constexpr int EXIT_SERVER_TROUBLE = 3;    // unreachable, gone, silent, or bytes unasked

// Runs the program on args (without the program name): the transcript or the diff to out, one
// line per trouble to err ("dbclient: ..."). Returns the exit status; wins, when several apply:
// 2 (nothing is sent), then 3, then 1.
int run_dbclient(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace dbclient_program

#pragma once
// A statement script played over one connection: each statement sent after the reply to the one
// before, and a transcript of what was sent and what came back, in the form of conctest's
// transcript (conctest/transcript_format.h):
//
//   script setup.sql
//   1: create table t (a int);
//   OK
//   2: selec 1;
//   ERROR: near "selec": syntax error
//   ... line 3 ended by the server: connection closed by the server

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace dbclient_program {

// The transcript being written: kept whole in text, and each piece also written to echo (when
// not null) and flushed as it comes, so that a user sees how far a slow script has got.
struct Transcript {
  std::string text;
  std::FILE* echo = nullptr;
  void add(std::string_view piece);
};

// How a script's play ended.
enum class PlayEnd {
  COMPLETE,          // every statement was answered
  UNEXPECTED_BYTES,  // every statement was sent, but bytes came while none was in flight
  SERVER_GONE,       // a send failed, or the server closed the connection or a receive failed
  NO_REPLY,          // a reply did not come within the wait
};

struct PlayResult {
  PlayEnd end = PlayEnd::COMPLETE;
  // Not COMPLETE: one line per trouble, "NAME:LINE: what", for standard error.
  std::vector<std::string> problems;
};

// "script NAME" and a line feed, the transcript's head line of a script.
std::string script_line(std::string_view name);

// Plays statements (the script called name in the transcript) on the connection fd: for each,
// first the bytes that came unasked since the last reply are taken (an "unexpected bytes" line,
// and the play goes on), then "LINE: STATEMENT" goes to the transcript, the statement is sent and
// its one reply (one receive of at most RESPONSE_BUFFER_SIZE bytes) awaited for at most wait_ms
// (< 0: without limit) and added as conctest shows a reply. A failed send, a closed connection,
// a failed receive or a wait that runs out adds one "... line N" line and stops the play. fd
// stays open and the caller's.
PlayResult play_script(int fd, std::string_view name, const std::vector<std::string>& statements,
                       int64_t wait_ms, Transcript& transcript);

}  // namespace dbclient_program

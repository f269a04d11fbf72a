#pragma once
// The lines of a run's transcript: a plain text a user reads and diffs against an expected one.
// Every line that conctest itself writes is one of these; everything else is a reply as received.
//
//   permutation 1 of 2: s1lock s2lock s1commit s2commit
//   setup: create table t (a int);
//   OK
//   step s1lock: take a
//   1:take a
//   step s2lock: take a
//   ... step s2lock waiting
//   step s1commit: commit
//   OK
//   ... step s2lock completed
//   2:take a
//
// A reply that does not end in a line feed gets one, followed by the line "\ no line end"; a NUL
// byte in a reply is shown as \0; a reply that filled the whole receive buffer is followed by
// the line "\ possibly cut: the reply filled the 8192-byte receive buffer".

#include <cstddef>
#include <string>
#include <string_view>

#include "conctest/case_file.h"

namespace conctest {

// "permutation K of N: ENTRY ..." with each entry's markers as the case writes them, e.g.
// "s1a(s2b, *)", "s1a(s2b notices 1)"; index counts from 0.
std::string permutation_line(const CaseFile& file, size_t index);

// "LABEL: SQL" and a line feed; the statement is written as it is sent, inner line ends kept.
std::string statement_line(std::string_view label, std::string_view sql);

// The reply as received (each NUL byte shown as \0), with a line feed and the line
// "\ no line end" added when it does not end in one, and with filled (the receive filled the
// whole buffer) the line "\ possibly cut: the reply filled the 8192-byte receive buffer".
std::string reply_block(std::string_view reply, bool filled = false);

// "... unexpected bytes from the server after LABEL: 'BYTES'" and a line feed: bytes that came
// while no statement was in flight, quoted as quoted_input shows input (escaped and cut).
std::string unexpected_bytes_text(std::string_view after_label, std::string_view bytes);

// "... SUBJECT EVENT" and a line feed, e.g. "... step s2lock waiting".
std::string event_line(std::string_view subject, std::string_view event);

// The labels of statements and subjects of events: "step NAME", "session NAME setup", ...
std::string step_label(const CaseFile& file, size_t step);
std::string session_label(const CaseFile& file, size_t session, std::string_view block);

}  // namespace conctest

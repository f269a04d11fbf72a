#pragma once
// --begin (conctest, conctest-isolation): the statement that opens every session's transaction,
// put in place of the case's own `begin`, so that one case tests any isolation level a server
// offers ("begin isolation level repeatable read").

#include <string>

#include "conctest/case_file.h"

namespace conctest {

// True when sql is the statement `begin` alone: the word in any case, white space around it,
// optionally ending in `;`.
bool is_plain_begin(const std::string& sql);

// Replaces every plain `begin` (is_plain_begin) among the sessions' setup statements and the
// steps' statements of file with begin_statement, keeping a `;` the original ended with (and
// adding none of its own when begin_statement already ends in one). The top-level setup and
// teardown blocks are left as they are. Returns how many statements were replaced.
int replace_begin_statements(CaseFile& file, const std::string& begin_statement);

}  // namespace conctest

#pragma once
// The tables the catalogue and conctest-explore make and drop are their own: before a run, each
// program makes sure that no table of that name exists on the server (one that does is the
// user's, or one left by an earlier run), so that its setups and teardowns never drop a table it
// did not create.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "judge/server_source.h"

namespace isolation {

// The prefix of every table name the catalogue and conctest-explore use: a name no user's table is
// expected to have.
constexpr const char* OWN_TABLE_PREFIX = "conctest_";

// On a server leased from servers, creates table (two integer columns) and drops it again, over a
// connection of its own, each reply awaited for at most limit_ms. Fails when the create is
// answered with an error (a reply starting with one of error_prefixes): "the table TABLE exists
// already (the server answered 'REPLY'); PROGRAM drops and makes it in every run: give
// --reuse-tables to let it", or when the table made cannot be dropped again. A server that cannot
// be started or reached, or that does not answer, passes: the run then meets it and reports it
// as it reports any such server.
common::Status check_own_table(const judge::ServerSource& servers, const std::string& table,
                               int64_t limit_ms, const std::vector<std::string>& error_prefixes,
                               const std::string& program);

}  // namespace isolation

#pragma once
// The run options every program built on the run engine shares: the -w value with its bound, the
// give-up limit that follows from it, and the --blocked / --session-id probe statements. conctest,
// conctest-suite, conctest-isolation and conctest-explore read them through these functions, so
// the same text means the same run in each.

#include <cstdint>
#include <string>

#include "common/option_reader.h"
#include "common/status.h"
#include "conctest/blocked_probe.h"

namespace conctest {

// The largest -w: an hour, far beyond any lock wait a test means to see.
constexpr int64_t MAX_WAIT_MS = 3'600'000;

// Reads the argument of -w: a whole number of milliseconds, 0 to MAX_WAIT_MS, in decimal digits
// only (common::read_wait_ms). Leaves wait_ms alone and fails, saying "bad wait 'TEXT'
// (milliseconds, 0 to MAX_WAIT_MS)", when it is anything else.
common::Status read_wait_ms(const std::string& text, int64_t& wait_ms);

// How long a run waits, when it cannot go on, for any reply before it gives up every waiting
// step: the larger of 20 x wait_ms and 2 seconds; -1 (no limit) for wait_ms < 0, when every
// reply is awaited for ever. The one place the limit is computed: the run's setup, its steps and
// the judge's replays all wait this long.
int64_t give_up_limit_ms(int64_t wait_ms);

// Reads --session-id and --blocked (either may be null when not given) into probe: `--blocked
// postgres` is the PostgreSQL preset, whose session id statement --session-id may replace; any
// other --blocked needs --session-id, and both need -w (wait_ms >= 0). Fails, saying why, when
// they are not usable.
common::Status probe_statements(const char* session_id, const char* blocked, int64_t wait_ms,
                                BlockedProbeStatements& probe);

// The same for a command line read by reader, where session_id and blocked hold the values of
// --session-id and --blocked: probe is left alone when the reader met neither option, and is
// otherwise made anew from the options the reader met.
common::Status probe_statements(const common::OptionReader& reader, const std::string& session_id,
                                const std::string& blocked, int64_t wait_ms,
                                BlockedProbeStatements& probe);

}  // namespace conctest

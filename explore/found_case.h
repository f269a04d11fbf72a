#pragma once
// What conctest-explore says about a case it found: its anomaly class, the comment atop its case
// file, and the two files written for it.

#include <cstdint>
#include <string>

#include "common/status.h"
#include "explore/explore_loop.h"

namespace explore {

// The anomaly that found.smallest shows, where its shape and the judge's difference name one:
// - "a read of an aborted value": the reply that differed holds, in its value column, a value
//   that no committing session and no setup row can have given (none of their values plus at
//   most as many increments as they make), while a session that rolls back writes that value or
//   increments a row (every written value is new, so a value names its writer);
// - "a lost update": two committing sessions each read a row by its id and then write it;
// - "a write skew": two committing sessions with no row written by both, each writing (or
//   inserting) a row that the other reads (by id, or by a predicate, which reads every row);
// else "" (the difference names no class of these, for instance a non-repeatable read).
std::string anomaly_class(const FoundCase& found);

// The comment atop the case file: its first line `judge: not serializable` (so conctest-suite
// --judge takes NOT serializable as the case's pass), then the run and seed, the shrink, the
// anomaly class and the judge's lines, the replies in them made printable (common/printable_text.h:
// a NUL or a byte that is not UTF-8 would make the file unreadable), and last the final read of
// its table (`judge: final STATEMENT`, for a judge that reads one).
std::string found_case_comment(const FoundCase& found, uint64_t seed);

// The most files of one seed and run a directory takes: explore-SEED-RUN.spec, then -2 up to this.
constexpr int MAX_FOUND_SUFFIX = 1000;

// The paths of the case file and transcript of found: DIR/explore-SEED-RUN.spec and .transcript,
// or with suffix N above 1, DIR/explore-SEED-RUN-N.spec and .transcript.
std::string found_case_path(const std::string& dir, uint64_t seed, int64_t run, int suffix = 1);
std::string found_transcript_path(const std::string& dir, uint64_t seed, int64_t run,
                                  int suffix = 1);

// Makes dir when it does not exist and writes found's case file and transcript there, under the
// first suffix whose two files do not exist yet (no earlier find is written over), setting path
// to the case file's. Fails with a one-line error naming the path and the system's error text
// when it cannot.
common::Status write_found_case(const FoundCase& found, const std::string& dir, uint64_t seed,
                                std::string& path);

}  // namespace explore

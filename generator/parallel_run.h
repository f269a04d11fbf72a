#pragma once
// The generation run on several threads, the one datagen runs: the same nine files, byte for byte
// (date-time columns aside), as the table writers write one after another from one sequence
// (datagen_full_test checks slices of both).

#include <string>

namespace generator {

// Threads this process may run on (its CPU affinity), at least 1.
int available_cores();

// Writes the nine tables into directory (ending with '/') using `threads` worker threads. Every
// file is truncated and headed first; then blocks of rows are produced on the workers, each
// written at its place in its file as soon as the blocks before it are produced (block_runner.h).
// Each table that cannot be opened or fully written is reported once on standard error. Returns
// the exit status, 0 or 1.
int generate_all_tables_parallel(const std::string& directory, int threads);

}  // namespace generator

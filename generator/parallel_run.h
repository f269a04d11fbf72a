#pragma once
// The generation run on several threads, the one datagen runs: the same nine files, byte for byte
// (date-time columns aside), as the sequential run of generate_data_file.h.

#include <string>

// Threads this process may run on (its CPU affinity), at least 1.
int available_cores();

// Writes the nine tables into directory (ending with '/') using `threads` worker threads. Every
// file is truncated and headed first; then blocks of rows are produced on the workers, each
// written at its place in its file as soon as the blocks before it are produced (block_runner.h).
// Failures are reported once per table, as by generate_all_tables. Returns the exit status, 0 or 1.
int generate_all_tables_parallel(const std::string& directory, int threads);

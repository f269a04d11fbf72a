#pragma once
// The generation run on several threads, the one datagen runs: the same nine files, byte for byte
// (date-time columns aside), as the table writers write one after another from one sequence
// (datagen_full_test checks slices of both).

#include <string>

#include "generator/population.h"

namespace generator {

// Threads this process may run on (its CPU affinity), at least 1.
int available_cores();

// Writes the tables of population into directory (ending with '/') using `threads` worker
// threads: the tables of its warehouses, and the item table only when population holds it (no
// item file is made otherwise). Every file is truncated and headed first; then blocks of rows are
// produced on the workers, each written at its place in its file as soon as the blocks before it
// are produced (block_runner.h). Each table that cannot be opened or fully written is reported
// once on standard error. Returns the exit status, 0 or 1. The blocks are scheduled
// window_warehouses warehouses at a time, so the schedule's memory stays bounded however many
// warehouses there are.
// Every window ends with a wait for its last blocks, so a window is large against the workers'
// count; the population of 50 is one window.
constexpr int WINDOW_WAREHOUSES = 100;
int generate_tables_parallel(const std::string& directory, int threads,
                             const Population& population,
                             int window_warehouses = WINDOW_WAREHOUSES);

}  // namespace generator

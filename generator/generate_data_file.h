#pragma once
// The sequential generation run: seeds the sequence and writes the nine tables one after another,
// each through its writer's generate_data_csv, exactly as the file protocol of the writers lays it
// out. It is the reference that the parallel run (parallel_run.h), the one datagen runs, is checked
// against: the full tests compare their files byte for byte, date-time columns aside.

#include <string>

// The directory the tables are written to, relative to the working directory.
constexpr const char* TABLE_DATA_DIR = "../src/test/performance_test/table_data/";

// Writes the nine tables into directory (which ends with '/'). Each table that cannot be opened or
// fully written is reported once on standard error; the run goes on, with every draw still made so
// the other tables keep their content. Returns the exit status: 0, or 1 after any failure.
int generate_all_tables(const std::string& directory);

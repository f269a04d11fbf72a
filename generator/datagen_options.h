#pragma once
// datagen's command line, read into plain data without exiting, so that tests can check every
// option and every refusal.

#include <string>
#include <vector>

#include "common/status.h"
#include "generator/population.h"

namespace generator {

enum class DatagenCommand { GENERATE, HELP, VERSION };

struct DatagenOptions {
  DatagenCommand command = DatagenCommand::GENERATE;
  int warehouses = WAREHOUSES;  // --warehouses
  int part = 1;                 // --part K/N: K
  int parts = 1;                // and N
  std::string out_dir;          // --out; empty: the fixed table data directory, not created
  int jobs = 0;                 // -j; 0: every available core
  // The rows the run writes.
  Population population() const;
};

// Reads args (without the program name). Fails with one line (without "datagen: ") for a bad
// command line: an unknown option or operand, a missing or bad value, a part beyond the parts.
common::Status parse_datagen_options(const std::vector<std::string>& args, DatagenOptions& options);

}  // namespace generator

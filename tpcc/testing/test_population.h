#pragma once
// Test-only: datagen's nine files for a few warehouses, written through datagen's own table
// writers into a directory, whole or as a consistent subset (the first items, the first customers
// of each district, the newest orders), so that tests load in a moment.

#include <string>

#include "common/status.h"

namespace tpcc {

struct PopulationShape {
  int warehouses = 1;
  int items = 1000;         // items 1..items, and their stock rows
  int customers = 100;      // customers 1..customers of each district, and their history
  int orders_after = 2900;  // orders (and their lines and new orders) numbered above this
};

// Writes the nine NAME.csv files, each with its header line, into dir. Fails, saying why, when a
// file cannot be written. Each shape is generated once per build tree
// (into TPCC_TEST_POPULATION_CACHE, a directory of the build) and copied from there, since the
// writers produce the same rows every time and generating them is most of a test's time under the
// sanitizers.
common::Status write_population(const std::string& dir, const PopulationShape& shape);

}  // namespace tpcc

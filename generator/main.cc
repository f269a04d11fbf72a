// datagen: writes the TPC-C population (or a part of it) as CSV files, on all available cores.

#include "common/standard_descriptors.h"
#include "generator/datagen_main.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return generator::datagen_main(argc, argv);
}

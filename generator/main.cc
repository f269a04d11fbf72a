// datagen: writes the TPC-C population into the table data directory, on all available cores.
// Arguments are ignored, except --help and --version.

#include "common/standard_descriptors.h"
#include "generator/datagen_main.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return generator::datagen_main(argc, argv);
}

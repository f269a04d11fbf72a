// tpcc: loads datagen's tables into the server, runs the TPC-C transactions, checks the result.

#include "common/standard_descriptors.h"
#include "tpcc/tpcc_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return tpcc::tpcc_main(argc, argv);
}

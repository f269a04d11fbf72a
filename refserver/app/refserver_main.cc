// refserver: a SQLite-backed server of the statement protocol, for running test cases against
// a real SQL engine.
#include "common/standard_descriptors.h"
#include "refserver/app/refserver_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return refserver::run_refserver(argc, argv);
}

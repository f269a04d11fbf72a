// designserver: a test-only server of the statement protocol over a toy engine of a chosen
// isolation design (design_engine.h).
#include <string>
#include <vector>

#include "common/standard_descriptors.h"
#include "refserver/designs/design_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return designs::run_design_server(std::vector<std::string>(argv + 1, argv + argc));
}

// conctest-isolation: which anomalies of the catalogue a server allows, and the isolation level
// that its behaviour matches.
#include <string>
#include <vector>

#include "common/standard_descriptors.h"
#include "isolation/isolation_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return isolation::run_isolation(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr,
                                  ISOLATION_SOURCE_CATALOGUE);
}

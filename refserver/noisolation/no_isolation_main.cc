// noisolation-server: a test-only server of the statement protocol that offers no isolation, so
// that tests can show what a tool reports for such a server.
#include "common/standard_descriptors.h"
#include "refserver/noisolation/no_isolation_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return refserver::run_no_isolation_server(argc, argv);
}

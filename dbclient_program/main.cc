// dbclient: statement scripts played over one connection to the server, with their transcript.
#include <string>
#include <vector>

#include "common/standard_descriptors.h"
#include "dbclient_program/dbclient_app.h"

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  return dbclient_program::run_dbclient(std::vector<std::string>(argv + 1, argv + argc), stdout,
                                        stderr);
}

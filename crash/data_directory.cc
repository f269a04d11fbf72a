/*
 * Has launch::make_private_directory make the directory and sets the caller's path only on
 * success; on failure the status is passed on and path stays as it was.
 */
#include "crash/data_directory.h"

#include "launch/private_directory.h"

namespace crash {

common::Status make_data_directory(std::string& path) {
  common::Result<std::string> made =
      launch::make_private_directory("conctest-crash-data", "data directory");
  if (!made.ok()) return made.status();
  path = *made;
  return common::Status();
}

}  // namespace crash

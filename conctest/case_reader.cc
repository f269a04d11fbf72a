#include "conctest/case_reader.h"

std::optional<std::string> read_case_file(const std::string& path, CaseFile& out) {
  (void)out;
  return "conctest: " + path + ":1: not implemented yet";
}

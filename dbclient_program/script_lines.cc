/*
 * Splits a script's text into lines and copies them into strings that own their bytes.
 */
#include "dbclient_program/script_lines.h"

#include "common/text_lines.h"

namespace dbclient_program {

std::vector<std::string> script_statements(std::string_view text) {
  std::vector<std::string_view> lines = common::lines_of(text);
  return {lines.begin(), lines.end()};
}

}  // namespace dbclient_program

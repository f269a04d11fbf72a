#pragma once
// The statements of a statement script, split as the client library's runner (start_test) sends
// them: one per line, the line feed removed and nothing else changed.

#include <string>
#include <string_view>
#include <vector>

namespace dbclient_program {

// The lines of text as statements: each without its line feed (a carriage return before it stays
// part of the statement), an empty line an empty statement, a last line without a line feed a
// statement too; a text that ends with a line feed has no empty statement after it, and an empty
// text has none at all. NUL bytes stay in the statement they are found in.
std::vector<std::string> script_statements(std::string_view text);

}  // namespace dbclient_program

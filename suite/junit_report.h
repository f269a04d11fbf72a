#pragma once
// The results of a suite run as JUnit XML, the format that CI servers read: one testcase per
// case; a failure element (with the diff) for a transcript that differs or a new case, an error
// element for a case that could not run.

#include <cstdint>
#include <string>
#include <vector>

#include "suite/case_outcome.h"

// The whole document (UTF-8, XML 1.0).
std::string junit_xml(const std::vector<CaseOutcome>& outcomes, int64_t elapsed_ms);

// text made safe as XML 1.0 character data and attribute values: & < > " ' as entity references,
// tab, line feed and carriage return as character references, and every byte that XML cannot
// carry (other control characters, invalid UTF-8, U+FFFE, U+FFFF) as the visible text \xNN.
std::string xml_escape(const std::string& text);

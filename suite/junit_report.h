#pragma once
// The results of a suite run as JUnit XML, the format that CI servers read: one testcase per
// case; a failure element (with the diff) for a transcript that differs or a new case, an error
// element for a case that could not run.

#include <cstdint>
#include <string>
#include <vector>

#include "suite/case_outcome.h"

namespace suite {

// The whole document (UTF-8, XML 1.0).
std::string junit_xml(const std::vector<CaseOutcome>& outcomes, int64_t elapsed_ms);

// Where escaped text goes: an attribute value, or the content of an element.
enum class XmlPlace { ATTRIBUTE, CONTENT };

// text made safe as XML 1.0 character data: & < > as entity references, carriage return as a
// character reference, and every byte that XML cannot carry (other control characters, invalid
// UTF-8, U+FFFE, U+FFFF) as the visible text \xNN. In an attribute value " and ' are entity
// references and tab and line feed character references too, so that they survive; element
// content keeps them as they are, so that a diff reads line by line in the file.
std::string xml_escape(const std::string& text, XmlPlace place = XmlPlace::ATTRIBUTE);

}  // namespace suite

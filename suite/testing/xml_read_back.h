#pragma once
// Test-only: an XML document read back into a tree by a real parser (expat), to check what
// conctest-suite writes as JUnit XML.

#include <map>
#include <string>
#include <vector>

#include "common/status.h"

namespace suite {

// One element as the parser saw it.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the character data directly inside it, entities resolved
  std::vector<XmlElement> children;
};

// Parses xml into its root element; fails with the parser's message when it is not well-formed
// ("no root element" when it holds no single root).
common::Status read_back_xml(const std::string& xml, XmlElement& root);

}  // namespace suite

#pragma once
// For tests: an XML document read back into a tree by a real parser (expat), to check what
// conctest-suite writes as JUnit XML.

#include <map>
#include <string>
#include <vector>

// One element as the parser saw it.
struct TestXmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the character data directly inside it, entities resolved
  std::vector<TestXmlElement> children;
};

// Parses xml into its root element; false with the parser's message when it is not well-formed.
bool test_parse_xml(const std::string& xml, TestXmlElement& root, std::string& error);

/*
 * Builds an element tree from expat's callbacks, which share a stack of open elements: a start tag
 * adds a child to the innermost one, text goes there too, and an end tag pops it.
 */
#include "suite/testing/xml_read_back.h"

#include <expat.h>

namespace suite {

namespace {

struct ParseState {
  XmlElement document;
  std::vector<XmlElement*> open;  // the innermost open element last
};

void start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
  ParseState& state = *static_cast<ParseState*>(data);
  XmlElement element;
  element.name = name;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    element.attributes[attributes[i]] = attributes[i + 1];
  }
  state.open.back()->children.push_back(element);
  // The pointer stays valid because a sibling, which may reallocate this vector, is added only
  // after this element is popped.
  state.open.push_back(&state.open.back()->children.back());
}

void end_element(void* data, const XML_Char*) { static_cast<ParseState*>(data)->open.pop_back(); }

void character_data(void* data, const XML_Char* text, int length) {
  // Expat may deliver one run of text in several calls, so append.
  static_cast<ParseState*>(data)->open.back()->text.append(text, length);
}

}  // namespace

common::Status read_back_xml(const std::string& xml, XmlElement& root) {
  ParseState state;
  // The nameless document is the root's parent, so the stack is never empty in a callback.
  state.open.push_back(&state.document);
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, start_element, end_element);
  XML_SetCharacterDataHandler(parser, character_data);
  bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  common::Status parsed;
  // Reads the error code before the parser is freed.
  if (!ok) parsed = common::Status::failure(XML_ErrorString(XML_GetErrorCode(parser)));
  XML_ParserFree(parser);
  if (!parsed.ok()) return parsed;
  if (state.document.children.size() != 1) return common::Status::failure("no root element");
  root = state.document.children[0];
  return common::Status();
}

}  // namespace suite

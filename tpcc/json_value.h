#pragma once
// JsonValue: a JSON text parsed into plain data (RFC 8259: objects, arrays, strings, numbers as
// doubles, true, false, null), for reading back the files tpcc writes.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"

namespace tpcc {

struct JsonValue {
  enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT };
  Kind kind = NUL;
  bool boolean = false;
  double number = 0;
  std::string text;                          // STRING: the text; NUMBER: the number as written
  std::vector<JsonValue> items;              // ARRAY
  std::map<std::string, JsonValue> members;  // OBJECT

  // The member called name of an object, or null when there is none (or this is no object).
  const JsonValue* find(const std::string& name) const;
};

// Parses text, which must hold one value and nothing but white space around it. Fails with
// "at byte N: WHAT".
common::Status parse_json(const std::string& text, JsonValue& value);

}  // namespace tpcc

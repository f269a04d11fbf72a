/*
 * Builds the pieces of a transcript as strings, with no output of its own and no state kept
 * between calls. The label functions give the leading text that statement_line and event_line
 * complete with punctuation and a line feed. Indexes into the case's permutations, steps and
 * sessions are not range checked, so they must belong to the CaseFile passed along with them.
 */
#include "conctest/transcript_format.h"

#include "client/dbclient.h"
#include "conctest/quoted_input.h"

namespace conctest {

std::string permutation_line(const CaseFile& file, size_t index) {
  const CasePermutation& permutation = file.permutations[index];
  std::string line = "permutation " + std::to_string(index + 1) + " of " +
                     std::to_string(file.permutations.size()) + ":";
  for (const PermutationEntry& entry : permutation.entries) {
    line += " " + file.steps[entry.step].name;
    // An entry without markers gets no parentheses, rather than an empty pair.
    if (entry.markers.empty()) continue;
    line += "(";
    for (size_t i = 0; i < entry.markers.size(); ++i) {
      const StepMarker& marker = entry.markers[i];
      if (i > 0) line += ", ";
      line += marker.any_session ? std::string("*") : file.steps[marker.step].name;
      // A negative count means the marker has no notices part; a count of 0 would still be
      // written.
      if (marker.notices >= 0) line += " notices " + std::to_string(marker.notices);
    }
    line += ")";
  }
  return line + "\n";
}

std::string statement_line(std::string_view label, std::string_view sql) {
  std::string line(label);
  line += ": ";
  line += sql;
  return line + "\n";
}

std::string reply_block(std::string_view reply, bool filled) {
  std::string block;
  block.reserve(reply.size() + 1);
  for (char c : reply) {
    if (c == '\0') {
      block += "\\0";
    } else {
      block += c;
    }
  }
  // The empty test has to come first, because back() on an empty string is undefined. An empty
  // reply thus becomes an empty line followed by the marker line.
  if (block.empty() || block.back() != '\n') block += "\n\\ no line end\n";
  if (filled) {
    block += "\\ possibly cut: the reply filled the " + std::to_string(RESPONSE_BUFFER_SIZE) +
             "-byte receive buffer\n";
  }
  return block;
}

std::string unexpected_bytes_text(std::string_view after_label, std::string_view bytes) {
  std::string text = "unexpected bytes from the server after ";
  text += after_label;
  return text + ": " + quoted_input(bytes);
}

std::string event_line(std::string_view subject, std::string_view event) {
  std::string line = "... ";
  line += subject;
  line += " ";
  line += event;
  return line + "\n";
}

std::string step_label(const CaseFile& file, size_t step) {
  return "step " + file.steps[step].name;
}

std::string session_label(const CaseFile& file, size_t session, std::string_view block) {
  std::string label = "session " + file.sessions[session].name;
  label += " ";
  label += block;
  return label;
}

}  // namespace conctest

#pragma once
// Line-by-line comparison of two texts, shown as a unified diff: how a case's actual transcript
// differs from its expected file.

#include <string>

namespace suite {

// Returns the unified diff that turns old_text into new_text, with three lines of context, the
// header lines "--- old_label" and "+++ new_label", and "\ No newline at end of file" after a last
// line that lacks its line feed; "" when the texts are equal. With colour, headers, hunk lines,
// removed and added lines carry ANSI colour codes (reset before each line feed). The shortest
// edit is found for up to MAX_DIFF_EDITS changed lines; beyond that, the differing middle (after
// the common first and last lines) is shown as removed, then added, in one piece.
std::string unified_diff(const std::string& old_text, const std::string& new_text,
                         const std::string& old_label, const std::string& new_label, bool colour);

// Bounds the search's memory (it grows with the square of the number of changed lines).
constexpr int MAX_DIFF_EDITS = 2000;

}  // namespace suite

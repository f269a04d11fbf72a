#pragma once
// The permutations of a case file that lists none: every interleaving of the sessions' steps that
// keeps each session's own order.

#include <cstdint>
#include <optional>
#include <string>

#include "conctest/case_file.h"

namespace conctest {

// The most interleavings a case may stand for; beyond it the file must list its permutations.
constexpr int64_t MAX_INTERLEAVINGS = 100000;
// The most entries all interleavings may hold together (each interleaving holds every step), so
// that a few long sessions cannot make a small file take gigabytes.
constexpr int64_t MAX_INTERLEAVING_ENTRIES = 4000000;

// The number of interleavings of the steps of file's sessions, or MAX_INTERLEAVINGS + 1 when
// there are more than MAX_INTERLEAVINGS. A file without steps has one, the empty one.
int64_t count_interleavings(const CaseFile& file);

// Appends to file.permutations every interleaving (line 0, no markers), in lexicographic order of
// the sequence of session numbers: the interleavings that start with the first session come first.
// Requires count_interleavings(file) <= MAX_INTERLEAVINGS and that count times the number of steps
// is at most MAX_INTERLEAVING_ENTRIES.
void add_every_interleaving(CaseFile& file);

}  // namespace conctest

#pragma once
// Test-only: helpers shared by the generator's tests (masking stamps, slicing lines, comparing
// jumps of the sequence with steps).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "generator/output.h"

namespace generator {

// The text with every date-time stamp field ("YYYY-MM-DD hh:mm:ss" after a comma) replaced by T.
std::string mask_stamps(const std::string& text);

// The lines of text, without their LF.
std::vector<std::string> lines_of(const std::string& text);

// The text of lines [from, to) of text, LFs included.
std::string slice_lines(const std::string& text, int from, int to);

// Everything that write_rows(LineBuffer&) writes.
template <typename WriteRows>
std::string rows(WriteRows&& write_rows) {
  MemorySink sink;
  {
    LineBuffer out(sink);
    write_rows(out);
  }
  return sink.bytes;
}

// Checks that a sequence seeded with seed and jumped to each target (ascending) draws what one
// stepped there draw by draw draws, for `probe` draws.
void expect_jumps_equal_steps(uint32_t seed, std::initializer_list<uint64_t> targets, int probe);

}  // namespace generator

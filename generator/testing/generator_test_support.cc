/*
 * Helpers that make generated text comparable and check jumps in the random sequence. The text
 * helpers replace time stamps by a fixed letter and cut text into lines. The jump check walks one
 * sequence forward draw by draw and compares a freshly seeded, skipped one with it at each target.
 */
#include "generator/testing/generator_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "generator/random_sequence.h"

namespace generator {

namespace {

bool is_stamp_at(const std::string& text, size_t start) {
  static const char STAMP_SHAPE[] = "dddd-dd-dd dd:dd:dd";
  if (start + 19 > text.size()) return false;
  for (size_t i = 0; i < 19; ++i) {
    char c = text[start + i];
    if (STAMP_SHAPE[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c))
                              : c != STAMP_SHAPE[i]) {
      return false;
    }
  }
  // The stamp must fill its field to the end, so a longer field that merely begins like one is not
  // masked.
  return start + 19 == text.size() || text[start + 19] == ',' || text[start + 19] == '\n';
}

}  // namespace

std::string mask_stamps(const std::string& text) {
  std::string masked;
  masked.reserve(text.size());
  size_t copied = 0;
  // Only fields after a comma are examined; a stamp that opens a line stays as it is.
  for (size_t comma = text.find(','); comma != std::string::npos;
       comma = text.find(',', comma + 1)) {
    size_t start = comma + 1;
    if (!is_stamp_at(text, start)) continue;
    masked.append(text, copied, start - copied);
    masked += 'T';
    copied = start + 19;
  }
  masked.append(text, copied, std::string::npos);
  return masked;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string slice_lines(const std::string& text, int from, int to) {
  size_t begin = 0;
  // Lines count from 0 and to is exclusive; text must hold at least to line feeds.
  for (int i = 0; i < from; ++i) begin = text.find('\n', begin) + 1;
  size_t end = begin;
  for (int i = from; i < to; ++i) end = text.find('\n', end) + 1;
  return text.substr(begin, end - begin);
}

void expect_jumps_equal_steps(uint32_t seed, std::initializer_list<uint64_t> targets, int probe) {
  RandomSequence stepped;
  stepped.seed(seed);
  // Targets must be in ascending order, since stepped only moves forward.
  for (uint64_t target : targets) {
    while (stepped.position() < target) stepped.next();
    RandomSequence jumped;
    jumped.seed(seed);
    jumped.skip(target);
    ASSERT_EQ(jumped.position(), target);
    // Probing a copy keeps stepped at the target, ready for the next one.
    RandomSequence probe_sequence = stepped;
    for (int i = 0; i < probe; ++i) {
      ASSERT_EQ(jumped.next(), probe_sequence.next()) << "jump to " << target << ", draw " << i;
    }
  }
}

}  // namespace generator

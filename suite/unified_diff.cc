#include "suite/unified_diff.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace suite {

namespace {

constexpr size_t CONTEXT_LINES = 3;

enum class EditKind { KEEP, REMOVE, ADD };

// One line of the edit script: a line of old_text kept or removed, or a line of new_text added.
// The indexes are the positions in both texts where the edit stands: the line kept, removed or
// added, and for the other text the count of its lines before this point.
struct Edit {
  EditKind kind;
  size_t old_index;
  size_t new_index;
};

// The lines of text, each with its line feed (the last may lack one).
std::vector<std::string_view> split_lines(const std::string& text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(text.data() + start, end - start);
    start = end;
  }
  return lines;
}

// The shortest edit script from a[0, n) to b[0, m) by the greedy forward search over diagonals
// (each round d finds the furthest point reachable with d changes), then walked back through the
// saved rounds. Returns false, leaving edits untouched, when more than MAX_DIFF_EDITS are needed.
bool shortest_edit(const std::vector<std::string_view>& a, size_t a_begin, size_t n,
                   const std::vector<std::string_view>& b, size_t b_begin, size_t m,
                   std::vector<Edit>& edits) {
  const int max_d = static_cast<int>(std::min<size_t>(n + m, MAX_DIFF_EDITS));
  // rounds[d][k + d] is the furthest x on diagonal k = x - y after d changes.
  std::vector<std::vector<int>> rounds;
  auto at = [](const std::vector<int>& round, int d, int k) { return round[k + d]; };
  int found_d = -1;
  for (int d = 0; d <= max_d && found_d < 0; ++d) {
    std::vector<int> current(2 * d + 1);
    const std::vector<int>* previous = d > 0 ? &rounds[d - 1] : nullptr;
    for (int k = -d; k <= d; k += 2) {
      int x;
      if (d == 0) {
        x = 0;
      } else if (k == -d || (k != d && at(*previous, d - 1, k - 1) < at(*previous, d - 1, k + 1))) {
        x = at(*previous, d - 1, k + 1);  // down: an added line
      } else {
        x = at(*previous, d - 1, k - 1) + 1;  // right: a removed line
      }
      int y = x - k;
      while (x < static_cast<int>(n) && y < static_cast<int>(m) &&
             a[a_begin + x] == b[b_begin + y]) {
        ++x;
        ++y;
      }
      current[k + d] = x;
      if (x >= static_cast<int>(n) && y >= static_cast<int>(m)) found_d = d;
    }
    rounds.push_back(std::move(current));
  }
  if (found_d < 0) return false;

  std::vector<Edit> backwards;
  int x = static_cast<int>(n);
  int y = static_cast<int>(m);
  for (int d = found_d; d >= 0; --d) {
    int k = x - y;
    int prev_k, prev_x, prev_y;
    if (d == 0) {
      prev_x = prev_y = 0;
    } else {
      const std::vector<int>& before = rounds[d - 1];
      bool down = k == -d || (k != d && at(before, d - 1, k - 1) < at(before, d - 1, k + 1));
      prev_k = down ? k + 1 : k - 1;
      prev_x = at(before, d - 1, prev_k);
      prev_y = prev_x - prev_k;
    }
    while (x > prev_x && y > prev_y) {
      --x;
      --y;
      backwards.push_back({EditKind::KEEP, a_begin + x, b_begin + y});
    }
    if (d > 0) {
      EditKind kind = x == prev_x ? EditKind::ADD : EditKind::REMOVE;
      backwards.push_back({kind, a_begin + prev_x, b_begin + prev_y});
    }
    x = prev_x;
    y = prev_y;
  }
  edits.insert(edits.end(), backwards.rbegin(), backwards.rend());
  return true;
}

// The whole edit script: common first and last lines kept, the middle by shortest_edit or, when
// that gives up, removed and added whole.
std::vector<Edit> edit_script(const std::vector<std::string_view>& a,
                              const std::vector<std::string_view>& b) {
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<Edit> edits;
  for (size_t i = 0; i < prefix; ++i) edits.push_back({EditKind::KEEP, i, i});
  size_t a_middle = a.size() - prefix - suffix;
  size_t b_middle = b.size() - prefix - suffix;
  if (!shortest_edit(a, prefix, a_middle, b, prefix, b_middle, edits)) {
    for (size_t i = 0; i < a_middle; ++i) edits.push_back({EditKind::REMOVE, prefix + i, prefix});
    for (size_t j = 0; j < b_middle; ++j) {
      edits.push_back({EditKind::ADD, prefix + a_middle, prefix + j});
    }
  }
  for (size_t i = 0; i < suffix; ++i) {
    edits.push_back({EditKind::KEEP, a.size() - suffix + i, b.size() - suffix + i});
  }
  return edits;
}

// "-START,COUNT" for a hunk's range of COUNT lines from 0-based index start; as in the usual
// format, an empty range names the line before it and a count of one is left out.
std::string hunk_range(char sign, size_t start, size_t count) {
  std::string text(1, sign);
  text += std::to_string(count == 0 ? start : start + 1);
  if (count != 1) {
    text += ',';
    text += std::to_string(count);
  }
  return text;
}

class DiffWriter {
 public:
  explicit DiffWriter(bool colour) : colour_(colour) {}

  // Appends one line with its prefix; body may lack its line feed (then the marker follows).
  void line(const char* colour_code, std::string_view prefix, std::string_view body) {
    bool has_feed = !body.empty() && body.back() == '\n';
    if (has_feed) body.remove_suffix(1);
    if (colour_ && colour_code != nullptr) out_ += colour_code;
    out_.append(prefix);
    out_.append(body);
    if (colour_ && colour_code != nullptr) out_ += "\033[0m";
    out_ += '\n';
    if (!has_feed) out_ += "\\ No newline at end of file\n";
  }

  std::string& text() { return out_; }

 private:
  bool colour_;
  std::string out_;
};

}  // namespace

std::string unified_diff(const std::string& old_text, const std::string& new_text,
                         const std::string& old_label, const std::string& new_label, bool colour) {
  if (old_text == new_text) return "";
  std::vector<std::string_view> a = split_lines(old_text);
  std::vector<std::string_view> b = split_lines(new_text);
  std::vector<Edit> edits = edit_script(a, b);

  DiffWriter out(colour);
  out.line("\033[1m", "--- ", old_label + "\n");
  out.line("\033[1m", "+++ ", new_label + "\n");
  size_t i = 0;
  while (i < edits.size()) {
    if (edits[i].kind == EditKind::KEEP) {
      ++i;
      continue;
    }
    // A hunk: from CONTEXT_LINES before this change to CONTEXT_LINES after the last change that
    // is at most 2 * CONTEXT_LINES kept lines further on.
    size_t begin = i >= CONTEXT_LINES ? i - CONTEXT_LINES : 0;
    size_t end = i;
    size_t kept_run = 0;
    for (size_t j = i; j < edits.size() && kept_run <= 2 * CONTEXT_LINES; ++j) {
      if (edits[j].kind == EditKind::KEEP) {
        ++kept_run;
      } else {
        kept_run = 0;
        end = j + 1;
      }
    }
    end = std::min(edits.size(), end + CONTEXT_LINES);

    size_t old_count = 0, new_count = 0;
    for (size_t j = begin; j < end; ++j) {
      old_count += edits[j].kind != EditKind::ADD;
      new_count += edits[j].kind != EditKind::REMOVE;
    }
    size_t old_start = edits[begin].old_index;
    size_t new_start = edits[begin].new_index;
    out.line("\033[36m", "",
             "@@ " + hunk_range('-', old_start, old_count) + " " +
                 hunk_range('+', new_start, new_count) + " @@\n");
    for (size_t j = begin; j < end; ++j) {
      switch (edits[j].kind) {
        case EditKind::KEEP:
          out.line(nullptr, " ", a[edits[j].old_index]);
          break;
        case EditKind::REMOVE:
          out.line("\033[31m", "-", a[edits[j].old_index]);
          break;
        case EditKind::ADD:
          out.line("\033[32m", "+", b[edits[j].new_index]);
          break;
      }
    }
    i = end;
  }
  return std::move(out.text());
}

}  // namespace suite

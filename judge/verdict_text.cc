/*
 * Turns a permutation's judgement into the lines shown to the user, each starting with "judge:".
 * committed_transaction_names gives the committed transactions their names, and verdict_lines
 * takes those names along with the judgement. The static helper picks the wording for the verdict
 * and returns early where there is nothing more to tell; verdict_lines then adds the size of the
 * search and the notes. The functions only build text from their arguments and keep no state.
 */
#include "judge/verdict_text.h"

#include <string_view>

namespace judge {

namespace {

std::string joined(const std::vector<NamedTransaction>& order, const char* separator) {
  std::string text;
  for (const NamedTransaction& t : order) {
    if (!text.empty()) text += separator;
    text += t.name;
  }
  return text;
}

// " (not replayed: 1 aborted, 2 rolled back, 1 given up or unfinished)", naming only the counts
// that are not 0; "" when every transaction committed.
std::string not_replayed(const TransactionCounts& counts) {
  std::string text;
  // Captures text by reference, so each call sees whether a part is already there and puts a comma
  // before its own only then.
  auto add = [&text](size_t n, const char* what) {
    if (n == 0) return;
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(counts.aborted, "aborted");
  add(counts.rolled_back, "rolled back");
  add(counts.unfinished, "given up or unfinished");
  return text.empty() ? "" : " (not replayed: " + text + ")";
}

// A statement on one line: each run of white space that holds a line end becomes one space.
std::string one_line(std::string_view sql) {
  std::string text;
  for (size_t i = 0; i < sql.size();) {
    // Blanks already copied before the line end are taken back and those after it skipped, so
    // "select 1  \n  from t" gives "select 1 from t". Runs of blanks without a line end stay as
    // they are.
    if (sql[i] == '\n' || sql[i] == '\r') {
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      while (i < sql.size() &&
             (sql[i] == '\n' || sql[i] == '\r' || sql[i] == ' ' || sql[i] == '\t')) {
        ++i;
      }
      text += ' ';
      continue;
    }
    text += sql[i++];
  }
  return text;
}

// The reply's lines, each "judge:   LINE"; "\ no line end" after a last line without one.
void add_reply(std::vector<std::string>& lines, std::string_view reply) {
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string_view::npos) {
      // The marker line lets a reader tell "a\nb" from "a\nb\n", which would otherwise look the
      // same.
      lines.push_back("judge:   " + std::string(reply.substr(start)));
      lines.push_back("judge:   \\ no line end");
      return;
    }
    lines.push_back("judge:   " + std::string(reply.substr(start, end - start)));
    start = end + 1;
  }
  // An empty reply never enters the loop; without this line its heading would have nothing under
  // it.
  if (reply.empty()) lines.push_back("judge:   (nothing)");
}

}  // namespace

std::vector<NamedTransaction> committed_transaction_names(
    const conctest::CaseFile& file, const std::vector<CutTransaction>& transactions) {
  // Counted in a pass of its own because the first name already depends on the session's total.
  // Each transaction's session must be an index into file.sessions.
  std::vector<size_t> per_session(file.sessions.size(), 0);
  for (const CutTransaction& t : transactions) {
    if (t.end == TransactionEnd::COMMITTED) ++per_session[t.session];
  }
  std::vector<NamedTransaction> names;
  for (size_t i = 0; i < transactions.size(); ++i) {
    const CutTransaction& t = transactions[i];
    if (t.end != TransactionEnd::COMMITTED) continue;
    std::string name = file.sessions[t.session].name;
    // With two commits in session t1 and one in t2, the names are t1#1, t1#2 and t2.
    if (per_session[t.session] > 1) name.append(1, '#').append(std::to_string(t.committed_number));
    // The last value is the position among all the transactions, including those that did not
    // commit, and not the position in names.
    names.push_back({name, t.session, i});
  }
  return names;
}

// The verdict's lines before its notes.
static std::vector<std::string> verdict_lines_without_notes(
    const PermutationJudgement& judgement, const std::vector<NamedTransaction>& names) {
  std::vector<std::string> lines;
  std::string counts = not_replayed(judgement.counts);
  switch (judgement.verdict) {
    case Verdict::SERIALIZABLE:
      // With no names there is no order to show, so this case has its own wording, the same
      // whether strict is set or not.
      if (names.empty()) {
        lines.push_back("judge: serializable: no transaction committed" + counts);
      } else {
        lines.push_back(std::string("judge: ") +
                        (judgement.strict ? "strictly serializable" : "serializable") + ", as " +
                        joined(judgement.order, " then ") + counts);
      }
      return lines;
    case Verdict::UNDECIDED:
      lines.push_back("judge: undecided: " + judgement.undecided_reason + counts);
      return lines;
    case Verdict::NOT_SERIALIZABLE:
      break;
  }
  // A filled later means that a serial order was found but breaks real time, so this is told apart
  // from the case below, where no order gives the replies.
  if (!judgement.later.empty()) {
    lines.push_back("judge: NOT strictly serializable: the serial order " +
                    joined(judgement.order, " then ") + " puts " + judgement.later + " before " +
                    judgement.earlier + ", which committed before " + judgement.later + " began" +
                    counts);
    return lines;
  }
  lines.push_back("judge: NOT serializable: no serial order of " + joined(names, ", ") +
                  " gives the replies seen" + counts);
  // The lines below need the details of a difference; without them the verdict line stands alone.
  if (!judgement.difference) return lines;
  const JudgedDifference& d = *judgement.difference;
  lines.push_back("judge: the order that went furthest: " + joined(judgement.order, " then ") +
                  ", which differs at " + (d.label == "final" ? "the final read" : d.label) + ": " +
                  one_line(d.statement));
  lines.push_back("judge: reply seen:");
  add_reply(lines, d.seen);
  // When no reply came, in_order is shown as the explanation on the same line and not as reply
  // lines.
  if (d.answered) {
    lines.push_back("judge: reply in that order:");
    add_reply(lines, d.in_order);
  } else {
    lines.push_back("judge: no reply in that order: " + d.in_order);
  }
  return lines;
}

std::vector<std::string> verdict_lines(const PermutationJudgement& judgement,
                                       const std::vector<NamedTransaction>& names) {
  std::vector<std::string> lines = verdict_lines_without_notes(judgement, names);
  // What the verdict rests on: every decided verdict says how much of the search it took (an
  // undecided one at the limit says so in its own line).
  if (judgement.verdict != Verdict::UNDECIDED && judgement.orders > 0) {
    // Adds the plural s except for exactly 1: "1 order", "3 orders", "0 transactions".
    auto count = [](int64_t n, const char* what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    lines.push_back("judge: searched " + count(judgement.orders, "order") + ", " +
                    count(judgement.replayed, "transaction") + " replayed");
  }
  // Notes come last and are added for every verdict, including an undecided one.
  for (const std::string& note : judgement.notes) lines.push_back("judge: note: " + note);
  return lines;
}

}  // namespace judge

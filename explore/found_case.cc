/*
 * Names the anomaly behind a found case and saves the case as a .spec file with its .transcript
 * beside it. write_found_case makes the directory, claims a free name and then writes both files;
 * the comment for the .spec comes from found_case_comment, which asks anomaly_class for a name.
 * That name is worked out from the steps of the shrunk case, and the values seen in the judged run
 * are consulted just for aborted reads. The files already in the directory decide which suffix is
 * free.
 */
#include "explore/found_case.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "common/error_text.h"
#include "common/printable_text.h"
#include "common/text_lines.h"
#include "common/whole_file.h"
#include "explore/case_text.h"

namespace explore {

namespace {

// A predicate read counts as a read of every row, since its condition is not looked at.
bool reads_row(const ExploreStep& step, int64_t id) {
  return (step.kind == StepKind::READ && step.id == id) || step.kind == StepKind::PREDICATE_READ;
}

// INSERT is left out: rows_written adds it itself, and reads_then_writes does not count it as a
// change to a row read earlier.
bool writes(const ExploreStep& step) {
  return step.kind == StepKind::WRITE || step.kind == StepKind::INCREMENT ||
         step.kind == StepKind::DELETE;
}

// The rows the transaction writes (updates, increments, deletes, inserts).
std::set<int64_t> rows_written(const ExploreTransaction& transaction) {
  std::set<int64_t> rows;
  for (const ExploreStep& step : transaction.steps) {
    if (writes(step) || step.kind == StepKind::INSERT) rows.insert(step.id);
  }
  return rows;
}

bool reads_any(const ExploreTransaction& transaction, const std::set<int64_t>& rows) {
  for (const ExploreStep& step : transaction.steps) {
    for (int64_t id : rows) {
      if (reads_row(step, id)) return true;
    }
  }
  return false;
}

// True when the transaction reads row id by its id and, after that read, writes it.
bool reads_then_writes(const ExploreTransaction& transaction, int64_t id) {
  // READ 1 followed by INCREMENT 1 gives true for id 1, the reverse order false. Predicate reads
  // do not set the flag.
  bool read = false;
  for (const ExploreStep& step : transaction.steps) {
    if (step.kind == StepKind::READ && step.id == id) read = true;
    if (read && writes(step) && step.id == id) return true;
  }
  return false;
}

// The values in the second field of each line of a reply ("id|value").
std::set<std::string> value_column(const std::string& reply) {
  std::set<std::string> values;
  for (std::string_view line : common::lines_of(reply)) {
    // Lines with no bar give nothing; "2|15" gives "15".
    size_t bar = line.find('|');
    if (bar != std::string_view::npos) values.insert(std::string(line.substr(bar + 1)));
  }
  return values;
}

// Looks for a value seen that the committed work cannot explain. With a starting row of 10, one
// committed increment and a rolled-back write of 50, the possible values are 10 and 11, so a 50
// seen gives true. Had the rolled-back write been 11, seeing 11 would give false, because the
// committed increment could have made it too.
bool read_of_aborted_value(const FoundCase& found) {
  // What the committing sessions and the setup can give: their values, each plus up to as many
  // increments as the committing sessions make.
  std::set<int64_t> base;
  int64_t increments = 0;
  for (const ExploreRow& row : found.smallest.rows) base.insert(row.value);
  std::set<std::string> aborted_values;
  bool aborted_increment = false;
  for (const ExploreTransaction& transaction : found.smallest.sessions) {
    for (const ExploreStep& step : transaction.steps) {
      bool fresh = step.kind == StepKind::WRITE || step.kind == StepKind::INSERT;
      bool increment = step.kind == StepKind::INCREMENT;
      if (transaction.rollback) {
        if (fresh) aborted_values.insert(std::to_string(step.value));
        // The result of an increment depends on the value it found, so only the fact that one was
        // rolled back is kept; any unexplained value is then put down to it.
        aborted_increment = aborted_increment || increment;
      } else {
        if (fresh) base.insert(step.value);
        if (increment) ++increments;
      }
    }
  }
  std::set<std::string> possible;
  for (int64_t value : base) {
    for (int64_t k = 0; k <= increments; ++k) possible.insert(std::to_string(value + k));
  }
  for (const std::string& value : value_column(found.judged.seen)) {
    if (possible.count(value) > 0) continue;
    if (aborted_values.count(value) > 0 || aborted_increment) return true;
  }
  return false;
}

// mkdir makes only the last part of the path, so its parent must exist.
common::Status make_directory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return common::Status();
  return common::Status::failure(common::system_error("cannot make directory " + dir));
}

}  // namespace

// The first match wins: an aborted read anywhere in the case comes before the pairs, and within a
// pair a lost update comes before a write skew. An empty result means that no class fits, not that
// the run was serializable.
std::string anomaly_class(const FoundCase& found) {
  if (read_of_aborted_value(found)) return "a read of an aborted value";
  const auto& sessions = found.smallest.sessions;
  for (size_t s = 0; s < sessions.size(); ++s) {
    for (size_t t = s + 1; t < sessions.size(); ++t) {
      if (sessions[s].rollback || sessions[t].rollback) continue;
      std::set<int64_t> by_s = rows_written(sessions[s]), by_t = rows_written(sessions[t]);
      for (int64_t id : by_s) {
        if (by_t.count(id) > 0 && reads_then_writes(sessions[s], id) &&
            reads_then_writes(sessions[t], id)) {
          return "a lost update";
        }
      }
      // For a write skew the two write different rows and each reads a row the other writes: one
      // reads 1 and 2 and writes 1, the other reads both and writes 2.
      bool disjoint = true;
      for (int64_t id : by_s) disjoint = disjoint && by_t.count(id) == 0;
      if (disjoint && !by_s.empty() && !by_t.empty() && reads_any(sessions[s], by_t) &&
          reads_any(sessions[t], by_s)) {
        return "a write skew";
      }
    }
  }
  return "";
}

std::string found_case_comment(const FoundCase& found, uint64_t seed) {
  auto count = [](size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  auto statements = [&](const ExploreCase& c) {
    size_t steps = 0;
    for (const ExploreTransaction& transaction : c.sessions) steps += transaction.steps.size();
    return count(c.sessions.size(), "session") + ", " + count(steps, "step") + ", " +
           count(c.rows.size(), "row");
  };
  std::string comment = "judge: not serializable\n";
  comment += "found by conctest-explore --seed " + std::to_string(seed) + ", run " +
             std::to_string(found.run) + "\n";
  comment += "shrunk from " + statements(found.original) + " to " + statements(found.smallest) +
             " (" + std::to_string(found.shrink_runs) + " judged runs)\n";
  std::string anomaly = anomaly_class(found);
  if (!anomaly.empty()) comment += "anomaly: " + anomaly + "\n";
  comment += common::printable_text(found.judged.verdict_text);  // replies: no NUL, valid UTF-8
  return comment;
}

namespace {

// DIR/explore-SEED-RUN[-SUFFIX]EXTENSION.
std::string found_file_path(const std::string& dir, uint64_t seed, int64_t run, int suffix,
                            const char* extension) {
  std::string path = dir + "/explore-" + std::to_string(seed) + "-" + std::to_string(run);
  // Suffix 1 is the bare name: seed 5 and run 17 give explore-5-17.spec first, then
  // explore-5-17-2.spec.
  if (suffix > 1) {
    path += '-';
    path += std::to_string(suffix);
  }
  return path + extension;
}

}  // namespace

std::string found_case_path(const std::string& dir, uint64_t seed, int64_t run, int suffix) {
  return found_file_path(dir, seed, run, suffix, ".spec");
}

std::string found_transcript_path(const std::string& dir, uint64_t seed, int64_t run, int suffix) {
  return found_file_path(dir, seed, run, suffix, ".transcript");
}

// path is overwritten at each attempt, also when the call fails later, so rely on it only if the
// status is ok.
common::Status write_found_case(const FoundCase& found, const std::string& dir, uint64_t seed,
                                std::string& path) {
  common::Status made = make_directory(dir);
  if (!made.ok()) return made;
  std::string transcript_path;
  for (int suffix = 1;; ++suffix) {
    if (suffix > MAX_FOUND_SUFFIX) {
      return common::Status::failure("no free name for " + found_case_path(dir, seed, found.run) +
                                     " (up to -" + std::to_string(MAX_FOUND_SUFFIX) + " taken)");
    }
    path = found_case_path(dir, seed, found.run, suffix);
    transcript_path = found_transcript_path(dir, seed, found.run, suffix);
    // A name counts as taken if either file exists, so that the two files of a case share one
    // suffix.
    if (access(transcript_path.c_str(), F_OK) == 0) continue;
    // Taken with O_EXCL, so that a file made meanwhile by another run is never written over.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The empty file is enough to hold the name; its text is written through the path below.
      close(fd);
      break;
    }
    // Only a taken name leads to the next suffix. Another error, such as a missing permission,
    // would come back for each suffix, so it ends the search.
    if (errno != EEXIST)
      return common::Status::failure(common::system_error("cannot create " + path));
  }
  std::string text = case_file_text(to_case_file(found.smallest), found_case_comment(found, seed));
  common::Status written = common::write_whole_file(path, text);
  if (!written.ok()) return written;
  return common::write_whole_file(transcript_path, found.judged.transcript);
}

}  // namespace explore

#pragma once
// ExploreCase: a random concurrency case of conctest-explore as plain data (rows of the table
// conctest_explore_t, one transaction per session, one interleaving), and its form as a CaseFile
// that conctest runs. The generator draws it, the shrinker cuts it down, the loop writes it out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conctest/case_file.h"

namespace explore {

// The table every case creates in its setup and drops in its teardown.
constexpr const char* EXPLORE_TABLE = "conctest_explore_t";

enum class StepKind {
  READ,            // select id, value from conctest_explore_t where id = ID
  PREDICATE_READ,  // select id, value from conctest_explore_t where value > VALUE order by id
  WRITE,  // update conctest_explore_t set value = VALUE where id = ID (VALUE never written before)
  INCREMENT,  // update conctest_explore_t set value = value + 1 where id = ID
  INSERT,     // insert into conctest_explore_t values (ID, VALUE) (a new id and a new value)
  DELETE,     // delete from conctest_explore_t where id = ID
};
constexpr int STEP_KIND_COUNT = 6;

struct ExploreStep {
  StepKind kind = StepKind::READ;
  int64_t id = 0;     // the row read, written, incremented, inserted or deleted
  int64_t value = 0;  // the value written or inserted, or the predicate's bound
};

// One session: `begin` (or the statement given for it), its steps, then commit or rollback.
struct ExploreTransaction {
  std::vector<ExploreStep> steps;
  bool rollback = false;
};

struct ExploreRow {
  int64_t id = 0;
  int64_t value = 0;
};

struct ExploreCase {
  std::string begin_statement = "begin";  // without ';'
  std::vector<ExploreRow> rows;           // the setup's rows, in id order
  std::vector<ExploreTransaction> sessions;
  // The interleaving: one session index per statement of the run. Session s appears
  // sessions[s].steps.size() + 2 times: its k-th appearance is its begin (k = 0), its step k - 1,
  // and, last, its commit or rollback.
  std::vector<size_t> order;
};

// The statement of a step, with its ';'.
std::string step_sql(const ExploreStep& step);

// The case as conctest's plain data: a setup that drops conctest_explore_t if it exists, creates it
// and inserts the rows; a teardown that drops it; sessions s1, s2, ... with steps s1_begin, s1_1,
// ..., s1_commit (or s1_rollback), one statement each; one permutation in the case's order. Lines
// are 0.
conctest::CaseFile to_case_file(const ExploreCase& explore_case);

// True when order names each session exactly steps + 2 times and nothing else.
bool order_is_complete(const ExploreCase& explore_case);

}  // namespace explore

/*
 * Turns an ExploreCase into the statements and index lists that conctest runs. to_case_file lays
 * all sessions' steps end to end in one list and then maps the interleaving, which holds only
 * session numbers, onto indexes in that list. That mapping relies on the property
 * order_is_complete tests: each session appears once for its begin, once per step and once for its
 * end.
 */
#include "explore/explore_case.h"

#include <initializer_list>
#include <string_view>

namespace explore {

namespace {

// The callers pass the result to cat as a view. The temporary string lives until the whole
// expression ends, which is long enough for cat to copy it.
std::string number(int64_t value) { return std::to_string(value); }

// The pieces one after another (built by appending, so no piece is copied twice).
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace

// Each kind uses only the fields it needs: a READ ignores value, a PREDICATE_READ ignores id.
// {INSERT, 4, 60} gives "insert into conctest_explore_t values (4, 60);".
std::string step_sql(const ExploreStep& step) {
  const char* table = EXPLORE_TABLE;
  switch (step.kind) {
    case StepKind::READ:
      return cat({"select id, value from ", table, " where id = ", number(step.id), ";"});
    case StepKind::PREDICATE_READ:
      return cat({"select id, value from ", table, " where value > ", number(step.value),
                  " order by id;"});
    case StepKind::WRITE:
      return cat({"update ", table, " set value = ", number(step.value),
                  " where id = ", number(step.id), ";"});
    case StepKind::INCREMENT:
      return cat({"update ", table, " set value = value + 1 where id = ", number(step.id), ";"});
    case StepKind::INSERT:
      return cat(
          {"insert into ", table, " values (", number(step.id), ", ", number(step.value), ");"});
    case StepKind::DELETE:
      return cat({"delete from ", table, " where id = ", number(step.id), ";"});
  }
  // Reached only by a kind outside the enum, as every named kind returns above.
  return "";
}

conctest::CaseFile to_case_file(const ExploreCase& explore_case) {
  conctest::CaseFile file;
  const char* table = EXPLORE_TABLE;
  file.setup_sqls.push_back(cat({"drop table if exists ", table, ";"}));
  file.setup_sqls.push_back(cat({"create table ", table, " (id int primary key, value int);"}));
  // With no rows the insert is left out, since "values" with nothing after it is not a valid
  // statement.
  if (!explore_case.rows.empty()) {
    std::string insert = cat({"insert into ", table, " values "});
    for (size_t i = 0; i < explore_case.rows.size(); ++i) {
      const ExploreRow& row = explore_case.rows[i];
      insert += i == 0 ? "(" : ", (";
      insert += number(row.id) + ", " + number(row.value) + ")";
    }
    file.setup_sqls.push_back(insert + ";");
  }
  file.teardown_sqls.push_back(cat({"drop table ", table, ";"}));
  // The judge reads the table after the run and after every serial replay, so that writes whose
  // replies are all OK (blind writes that cross, a lost write) still decide the verdict.
  file.final_sqls.push_back(cat({"select id, value from ", table, " order by id"}));

  // first_step[s]: the index in file.steps of session s's begin step.
  std::vector<size_t> first_step;
  for (size_t s = 0; s < explore_case.sessions.size(); ++s) {
    const ExploreTransaction& transaction = explore_case.sessions[s];
    std::string name = cat({"s", number(static_cast<int64_t>(s) + 1)});
    file.sessions.push_back({name, 0, {}, {}});
    // Taken before the begin step is added, so that it is that step's index.
    first_step.push_back(file.steps.size());
    file.steps.push_back({name + "_begin", 0, s, {explore_case.begin_statement + ";"}});
    for (size_t k = 0; k < transaction.steps.size(); ++k) {
      file.steps.push_back({name + "_" + number(static_cast<int64_t>(k) + 1),
                            0,
                            s,
                            {step_sql(transaction.steps[k])}});
    }
    if (transaction.rollback) {
      file.steps.push_back({name + "_rollback", 0, s, {"rollback;"}});
    } else {
      file.steps.push_back({name + "_commit", 0, s, {"commit;"}});
    }
  }
  conctest::CasePermutation permutation;
  // seen[s] counts the appearances of session s so far, which is the offset of its next step from
  // its begin. With sessions of 2 and 1 steps, first_step is 0 and 4, so an order starting 0, 1, 0
  // gives the entries 0, 4, 1.
  std::vector<size_t> seen(explore_case.sessions.size(), 0);
  for (size_t s : explore_case.order) {
    permutation.entries.push_back({first_step[s] + seen[s]++, {}});
  }
  file.permutations.push_back(std::move(permutation));
  return file;
}

bool order_is_complete(const ExploreCase& explore_case) {
  std::vector<size_t> seen(explore_case.sessions.size(), 0);
  for (size_t s : explore_case.order) {
    // Checked before counting, as an unknown session would index past the end of seen.
    if (s >= seen.size()) return false;
    ++seen[s];
  }
  for (size_t s = 0; s < seen.size(); ++s) {
    // The 2 stands for the begin and the commit or rollback, which are not in steps. Too many
    // appearances fail just as too few do.
    if (seen[s] != explore_case.sessions[s].steps.size() + 2) return false;
  }
  return true;
}

}  // namespace explore

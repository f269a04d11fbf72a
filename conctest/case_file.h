#pragma once
// The plain data of a parsed case file: setup and teardown statements, sessions, steps and
// permutations with their markers, with the lines they come from. No behaviour.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conctest {

struct CaseSession {
  std::string name;
  int64_t line = 0;                        // line of its `session` keyword
  std::vector<std::string> setup_sqls;     // its own setup block's statements (may be empty)
  std::vector<std::string> teardown_sqls;  // its own teardown block's statements (may be empty)
};

struct CaseStep {
  std::string name;
  int64_t line = 0;               // line of its `step` keyword
  size_t session = 0;             // index into CaseFile::sessions
  std::vector<std::string> sqls;  // zero or more statements, sent in this order
};

struct StepMarker {
  bool any_session = false;  // "(*)": hold the report until every other session is idle or waiting
  size_t step = 0;           // index into CaseFile::steps (when !any_session)
  int64_t notices = -1;      // N of "NAME notices N"; -1 when not given
};

struct PermutationEntry {
  size_t step = 0;                  // index into CaseFile::steps
  std::vector<StepMarker> markers;  // empty when the entry has none
};

struct CasePermutation {
  int64_t line = 0;  // line of its `permutation` keyword; 0 when generated
  std::vector<PermutationEntry> entries;
};

struct CaseFile {
  std::vector<std::string> setup_sqls;        // every top-level setup block's statements, in order
  std::vector<std::string> teardown_sqls;     // the top-level teardown block's statements
  std::vector<CaseSession> sessions;          // in file order
  std::vector<CaseStep> steps;                // in file order
  std::vector<CasePermutation> permutations;  // in file order; every interleaving when none given
  // The judge's final reads: the statements of the comment lines "# judge: final STATEMENT"
  // outside blocks, in file order. Only a judged run sends them (judge/judged_run.h).
  std::vector<std::string> final_sqls;
};

}  // namespace conctest

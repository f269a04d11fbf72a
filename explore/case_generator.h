#pragma once
// The generator of conctest-explore: one random case drawn from one ExploreRandom. Pure: the same
// shape and the same generator state give the same case.

#include <cstdint>
#include <string>

#include "explore/explore_case.h"
#include "explore/explore_random.h"

namespace explore {

// The limits the command line accepts, with the reasons.
constexpr int MAX_SESSIONS = 6;  // 6 sessions of a few steps already make more serial orders
                                 // than a judge search explores in a run's time
constexpr int MAX_STEPS = 20;    // per transaction; shrinking a longer one costs too many runs
constexpr int MAX_ROWS = 1000;   // one insert statement in the setup holds them all

// What to draw: the counts of --sessions, --steps and --rows, and --begin's statement.
struct CaseShape {
  int sessions = 2;  // 1 to MAX_SESSIONS, each one transaction
  int steps = 4;     // each transaction has 1 to steps steps between its begin and its end
  int rows = 3;      // 0 to MAX_ROWS rows with ids 1 to rows
  std::string begin_statement = "begin";  // without ';'
};

// Draws one case of the given shape from random:
// - rows 1 to K with values 10, 20, ... 10K;
// - every session one transaction of 1 to shape.steps steps, ended by a rollback one time in
//   ten, else a commit;
// - a step's kind: a read by id (weight 3), a predicate read (2), a write (3), an increment (2),
//   an insert (1) or a delete (1). Ids are drawn among the rows and the rows inserted by steps
//   drawn before; an insert takes the next new id. Every written or inserted value is the next
//   new multiple of 10 (10K + 10, 10K + 20, ...): no value is written twice, none equals a
//   setup row's, so a value read names the step that wrote it. A predicate's bound is 5, 15, ...
//   up to 10K + 5;
// - the order: one of the interleavings that keep each session's own order, each equally likely.
ExploreCase generate_case(const CaseShape& shape, ExploreRandom& random);

}  // namespace explore

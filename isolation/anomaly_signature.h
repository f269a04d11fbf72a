#pragma once
// A catalogue case's signature: what a run that shows the case's own anomaly looks like, stated in
// the case file's comment lines, so that a run that is not serializable for another reason is not
// taken for that anomaly:
//
//   # shows: STEP has (A, B)     a line of STEP's reply holds exactly the integers A and B, in
//   order # shows: STEP lacks (A, B)   STEP was answered and no line of its reply holds them #
//   shows: STEP succeeds       STEP was answered without an error (a commit that went through)
//
// A run shows the anomaly when every condition holds. Rows are matched by their numbers alone, so
// the signature does not depend on how a server lays out a row.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "conctest/case_file.h"
#include "judge/transaction_cut.h"

namespace isolation {

struct SignatureCondition {
  enum Kind { HAS, LACKS, SUCCEEDS };
  Kind kind = HAS;
  std::string step;
  std::vector<int64_t> row;  // HAS and LACKS: the numbers of the row
};

struct AnomalySignature {
  std::vector<SignatureCondition> conditions;
};

// Reads the `# shows:` lines of a case file's text into signature. Fails, naming the line, on one
// that does not read as above or names a step that file does not have, and when there is none.
common::Status read_signature(const std::string& case_text, const conctest::CaseFile& file,
                              AnomalySignature& signature);

// Whether the run whose session streams these are shows the signature. error_prefixes: the
// replies that are errors.
bool signature_shown(const AnomalySignature& signature, const conctest::CaseFile& file,
                     const std::vector<judge::SessionStream>& streams,
                     const std::vector<std::string>& error_prefixes);

}  // namespace isolation

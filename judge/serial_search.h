#pragma once
// The search for a serial order: the committed transactions of a run, replayed one at a time in
// orders that keep each session's own order, until one order gives every reply seen in the run
// (and, after its last transaction, the run's final reads). Depth first, in session order (the
// first session's next transaction first); a branch is cut at its first reply that differs, so
// most orders are never replayed in full. A transaction cut inside its explicit block (before its
// commit) is undone with `rollback` on its connection, so the next order from the same prefix goes
// on without a reset (unless options.undo_by_rollback is false); when that rollback answers an
// error, or the cut was elsewhere, the next order starts again from a reset. A replayed statement
// without a reply ends the search. The replay goes through ReplayTarget, a seam: the judge
// replays on the server, tests on a fake.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/connection.h"
#include "common/result.h"
#include "common/status.h"
#include "judge/transaction_cut.h"

namespace judge {

// The replay limit when none is given: past this many orders tried, undecided. An order is tried
// once, however many orders share its prefix: a case of one session has one order.
constexpr int64_t DEFAULT_REPLAY_LIMIT = 10'000;

// Where a replay goes. A replay starts with reset(), then sends the statements of one
// transaction after another, each on its session's connection.
class ReplayTarget {
 public:
  virtual ~ReplayTarget() = default;
  // Ends the replay before (if any) and starts a new one from the case's setup: the database as
  // the run found it, a fresh connection per session. Fails with a one-line error when it cannot;
  // the search then ends undecided.
  virtual common::Status reset() = 0;
  // Sends sql on session's connection and returns its reply, or why none came (e.g. "no reply
  // within 2000 ms"). A statement without a reply ends the search (NO_REPLY).
  virtual common::Result<std::string> send(size_t session, const std::string& sql) = 0;
  // Sends a final read on a connection of its own, opened at the first final read after a reset;
  // as send otherwise.
  virtual common::Result<std::string> send_final(const std::string& sql) = 0;
};

// A final read of the run: its statement and the reply it got.
struct FinalRead {
  std::string sql;
  std::string reply;
};

struct SearchOptions {
  // Compare every reply byte for byte (same_reply); without it only the replies to statements
  // whose outermost query has ORDER BY (statement_words.h) are, the others as multisets of lines.
  bool ordered = false;
  int64_t replay_limit = DEFAULT_REPLAY_LIMIT;                     // orders tried before undecided
  std::vector<std::string> error_prefixes = {"ERROR", "ABORTED"};  // for the undoing rollback
  dbclient::StopFlag stop =
      nullptr;  // set (by a signal): the search ends before its next transaction
  std::vector<FinalRead> final_reads;  // sent after an order's last transaction, compared too
  bool undo_by_rollback = true;        // false: every cut is followed by a reset
  std::vector<size_t> only_order;      // not empty: only this order (indexes into transactions)
  // Real time (--strict): a committed transaction whose commit reply came before another's first
  // statement was sent (SentStatement's event counts) comes before it in every order tried.
  bool strict = false;
};

// Where an order first gave another reply than the run.
struct ReplyDifference {
  bool final_read = false;  // a final read differed: statement indexes the final reads
  size_t transaction = 0;   // index into the transactions searched (not for a final read)
  size_t statement = 0;     // index into its session's stream
  std::string seen;         // the reply in the run
  bool answered = true;     // false: the replay got no reply; replayed says why
  std::string replayed;     // the reply in that order
};

// NO_REPLY: a replayed statement got no reply (error says which), and nothing can be decided.
enum class SearchResult { FOUND, NONE, LIMIT_REACHED, TARGET_FAILED, INTERRUPTED, NO_REPLY };

struct SearchOutcome {
  SearchResult result = SearchResult::NONE;
  // FOUND: the order found; otherwise the order that went furthest (most statements matched),
  // as far as it went, its last transaction the one that differed. Indexes into transactions.
  std::vector<size_t> order;
  std::optional<ReplyDifference> difference;  // NONE and LIMIT_REACHED: the furthest's
  int64_t replayed = 0;  // transactions replayed, whole or in part, across every order tried
  int64_t orders = 0;    // orders tried: cut at a difference, or replayed to their end
  std::string error;     // TARGET_FAILED: what reset() said; NO_REPLY: "no reply to SQL ..."
  // Transactions whose undoing rollback the search trusted (in the order undone, once each), and
  // those among them that the target still held undone when the order was FOUND.
  std::vector<size_t> undone;
  std::vector<size_t> undone_under_found;
};

// Searches the serial orders of the committed ones among transactions (cut from streams), each
// session's in their own order, replaying through target. Each order tried counts against
// options.replay_limit once: a branch cut at its first difference, or an order replayed to its
// end (a prefix replayed again after a reset adds transactions replayed, not orders). With no
// committed transaction the empty order is FOUND without a replay.
SearchOutcome search_serial_order(const std::vector<CutTransaction>& transactions,
                                  const std::vector<SessionStream>& streams, ReplayTarget& target,
                                  const SearchOptions& options);

}  // namespace judge

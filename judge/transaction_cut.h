#pragma once
// The transactions of a run: each session's statement stream (its session setup, its steps in
// permutation order, its session teardown, as sent, with the replies as received) cut into
// transactions, each marked committed, aborted, rolled back or unfinished. A pure function of the
// streams, so a table of streams tests it.
//
// Rule: a statement whose first word is `begin`, or whose first two are `start transaction` (any
// case, comments before them skipped, anything after) and answered without an error opens a
// transaction when none is open; inside one it is an ordinary statement. The transaction is ended
// by `commit` or `end` (committed when that reply is not an error, aborted when it is: the server
// rolled it back) or by `rollback` / `abort` (aborted when a reply before it in the transaction
// was an error, rolled back otherwise). `rollback ... to ...` (to a savepoint) ends nothing. Every
// statement outside an explicit transaction is a transaction of its own, committed when its reply
// is not an error, aborted when it is. A transaction whose statement got no reply (given up, ended
// by the server), or that is still open when the stream ends, is unfinished; the statements after
// one without a reply belong to no transaction (its session had ended).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "judge/reply_compare.h"

namespace judge {

// One statement a session sent, in the order sent on its connection.
struct SentStatement {
  std::string label;             // "step NAME", "session NAME setup", "session NAME teardown"
  std::optional<size_t> step{};  // index in CaseFile::steps for a step's statement
  std::string sql;
  bool answered = false;  // false: no reply came (given up, ended by the server, send failed)
  // As received, when answered; of a reply longer than MAX_KEPT_REPLY_BYTES only its first line
  // (reply_kept false, and digest then stands for the whole: take_reply).
  std::string reply{};
  // When it was sent and its reply received, as counts of the run's events (every statement sent
  // and every reply received on the sessions' connections, in the order the run saw them): the
  // run's real-time order, for --strict. 0 when not recorded.
  uint64_t sent_at = 0;
  uint64_t replied_at = 0;
  bool reply_kept = true;
  ReplyDigest digest{};  // of the whole reply, when not kept
};

// The largest reply a statement keeps whole: the judge keeps a larger one as its digest and
// first line, so that its memory grows with the run's statements, not with their replies (the
// transcript holds every reply in full).
constexpr size_t MAX_KEPT_REPLY_BYTES = 512;

// Records reply as statement's: answered, and whole when it is not larger than
// MAX_KEPT_REPLY_BYTES, else its first line and digest.
void take_reply(SentStatement& statement, std::string reply);

// The reply seen as the verdict shows it: whole, or its first line and a line saying what was not
// kept.
std::string shown_reply(const SentStatement& statement);

// Whether replayed gives statement's reply (same_reply, on the text or on the digest).
bool gives_reply(const SentStatement& statement, std::string_view replayed, bool ordered);

// What a session sent and received during one permutation.
using SessionStream = std::vector<SentStatement>;

enum class TransactionEnd { COMMITTED, ABORTED, ROLLED_BACK, UNFINISHED };

// One transaction of a session's stream.
struct CutTransaction {
  size_t session = 0;              // index into the streams (CaseFile::sessions)
  std::vector<size_t> statements;  // indexes into the session's stream, in order
  TransactionEnd end = TransactionEnd::UNFINISHED;
  bool explicit_block = false;  // opened by begin / start transaction
  size_t committed_number = 0;  // 1-based among its session's committed ones; 0 if not committed
};

// What a statement is, as far as transactions are concerned (first words, any case).
enum class StatementRole { OTHER, BEGIN, COMMIT, ROLLBACK };
StatementRole statement_role(const std::string& sql);

// Cuts every session's stream into its transactions, session by session, each session's in
// stream order. error_prefixes decides which replies are errors (reply_compare.h).
std::vector<CutTransaction> cut_transactions(const std::vector<SessionStream>& streams,
                                             const std::vector<std::string>& error_prefixes);

// How many transactions ended each way.
struct TransactionCounts {
  size_t committed = 0;
  size_t aborted = 0;
  size_t rolled_back = 0;
  size_t unfinished = 0;  // given up, ended by the server, or open at the end
};
TransactionCounts count_transactions(const std::vector<CutTransaction>& transactions);

}  // namespace judge

// Recognises, from its words alone, a statement that ends the client's transaction: the server
// must know one even when the engine is not asked to run it.
#pragma once

#include <string_view>

namespace refserver {

enum class TransactionEnd {
  NONE,      // anything else, including `rollback to SAVEPOINT`
  COMMIT,    // `commit` or `end`
  ROLLBACK,  // `rollback` or `abort`
};

// Classifies `sql`: one of the keywords `commit`, `end`, `rollback`, `abort` (any case), then
// optionally `transaction` and a transaction name, then optionally `;`, with white space and SQL
// comments anywhere between. Any other text, or more text after it, is TransactionEnd::NONE.
TransactionEnd transaction_end_of(std::string_view sql);

// True when the first word of `sql` (white space and SQL comments skipped) is `rollback` or
// `abort`, in any case: the client asks for a rollback (of the transaction or to a savepoint),
// so an engine's report that it rolled back is what the client asked for.
bool asks_for_rollback(std::string_view sql);

}  // namespace refserver

/*
 * Decides what a statement does to the transaction from its leading words, which WordScanner
 * supplies in lower case and free of comments; nothing is parsed or run.
 */
#include "refserver/loop/transaction_end.h"

#include <string>

#include "refserver/loop/sql_words.h"

namespace refserver {

TransactionEnd transaction_end_of(std::string_view sql) {
  WordScanner words(sql);
  std::string word = words.next();
  TransactionEnd end = TransactionEnd::NONE;
  if (word == "commit" || word == "end") {
    end = TransactionEnd::COMMIT;
  } else if (word == "rollback" || word == "abort") {
    end = TransactionEnd::ROLLBACK;
  } else {
    return TransactionEnd::NONE;
  }
  word = words.next();
  if (word == "transaction") {
    word = words.next();
    // `transaction NAME`, where NAME is not the `to` of a rollback to a savepoint
    if (!word.empty() && word != ";" && word != "to" &&
        (std::isalnum(static_cast<unsigned char>(word[0])) || word[0] == '_')) {
      word = words.next();
    }
  }
  // At most one semicolon is consumed: in `commit;;` the second is still in word, so the result is
  // NONE. The `to` of `rollback transaction to savepoint sp` is left over in the same way.
  if (word == ";") word = words.next();
  return word.empty() ? end : TransactionEnd::NONE;
}

bool asks_for_rollback(std::string_view sql) {
  const std::string word = WordScanner(sql).next();
  return word == "rollback" || word == "abort";
}

}  // namespace refserver

/*
 * Cuts each session's statements into transactions, and handles replies kept either whole or as a
 * digest. cut_transactions walks one stream at a time: statement_role classifies the SQL by its
 * first words, is_error_reply classifies the reply, and the two together open, extend or end the
 * transaction at the back of the result. take_reply decides how a reply is kept and sets
 * reply_kept, on which shown_reply and gives_reply then branch. count_transactions tallies the
 * ends of a finished cut.
 */
#include "judge/transaction_cut.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "conctest/sql_statements.h"
#include "judge/reply_compare.h"

namespace judge {

namespace {

// The words of sql from its start, lower-cased, skipping white space and comments, at most max.
std::vector<std::string> first_words(const std::string& sql, size_t max) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < sql.size() && words.size() < max) {
    conctest::SqlSpan span = conctest::sql_span_at(sql, pos);
    // Only comments are skipped here; a quote falls through to the break below and ends the words.
    if (span.kind == conctest::SqlQuoteKind::LINE_COMMENT ||
        span.kind == conctest::SqlQuoteKind::BLOCK_COMMENT) {
      pos = span.end;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(sql[pos]);
    // The whole word is read before it is compared, so `beginning()` gives beginning and does not
    // match begin.
    if (std::isalpha(c) || c == '_') {
      std::string word;
      while (pos < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[pos])) || sql[pos] == '_')) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[pos])));
        ++pos;
      }
      words.push_back(word);
      continue;
    }
    if (conctest::is_white_space(sql[pos])) {
      ++pos;
      continue;
    }
    break;  // anything else ends the words that matter
  }
  return words;
}

}  // namespace

StatementRole statement_role(const std::string& sql) {
  // The checks below look at three words at most, as in `rollback transaction to`.
  std::vector<std::string> words = first_words(sql, 4);
  if (words.empty()) return StatementRole::OTHER;
  const std::string& first = words[0];
  if (first == "begin") return StatementRole::BEGIN;
  if (first == "start" && words.size() > 1 && words[1] == "transaction")
    return StatementRole::BEGIN;
  if (first == "commit" || first == "end") return StatementRole::COMMIT;
  if (first == "rollback" || first == "abort") {
    // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name ends nothing.
    size_t next = 1;
    if (next < words.size() && (words[next] == "work" || words[next] == "transaction")) ++next;
    if (next < words.size() && words[next] == "to") return StatementRole::OTHER;
    return StatementRole::ROLLBACK;
  }
  return StatementRole::OTHER;
}

std::vector<CutTransaction> cut_transactions(const std::vector<SessionStream>& streams,
                                             const std::vector<std::string>& error_prefixes) {
  std::vector<CutTransaction> cut;
  for (size_t session = 0; session < streams.size(); ++session) {
    const SessionStream& stream = streams[session];
    // Starts again at 0 for each session, so each one numbers its own commits from 1.
    size_t committed = 0;
    bool open = false;       // an explicit transaction is open
    bool saw_error = false;  // an error reply in the open transaction
    // Ends the transaction at the back of cut, so one must have been pushed before. Only a commit
    // advances the number: ends of committed, aborted, committed give 1, 0, 2.
    auto finish = [&](TransactionEnd end) {
      CutTransaction& t = cut.back();
      t.end = end;
      if (end == TransactionEnd::COMMITTED) t.committed_number = ++committed;
      open = false;
    };
    for (size_t i = 0; i < stream.size(); ++i) {
      const SentStatement& statement = stream[i];
      // The statement without a reply is itself kept in a transaction; the loop stops at the one
      // after it.
      if (i > 0 && !stream[i - 1].answered) break;  // its session had ended
      bool error = statement.answered && is_error_reply(statement.reply, error_prefixes);
      StatementRole role = statement_role(statement.sql);
      // Outside a block each statement gets an entry of its own, which is finished at once unless
      // it is a begin that succeeded. A commit or rollback sent here is judged by its reply alone,
      // like any other statement.
      if (!open) {
        cut.push_back({});
        cut.back().session = session;
        cut.back().statements.push_back(i);
        if (!statement.answered) {
          finish(TransactionEnd::UNFINISHED);
        } else if (role == StatementRole::BEGIN && !error) {
          // finish is not called here: the entry stays at the back of cut, and the statements that
          // follow are added to it until one ends it.
          cut.back().explicit_block = true;
          open = true;
          saw_error = false;
        } else {
          finish(error ? TransactionEnd::ABORTED : TransactionEnd::COMMITTED);
        }
        continue;
      }
      cut.back().statements.push_back(i);
      if (!statement.answered) {
        // The server ended the session or the run gave it up: nothing after it counts.
        finish(TransactionEnd::UNFINISHED);
        continue;
      }
      if (role == StatementRole::COMMIT) {
        // A commit that answers OK committed whatever the statements before it answered.
        finish(error ? TransactionEnd::ABORTED : TransactionEnd::COMMITTED);
      } else if (role == StatementRole::ROLLBACK) {
        // This is the one place saw_error is read; a commit goes by its own reply.
        finish(saw_error ? TransactionEnd::ABORTED : TransactionEnd::ROLLED_BACK);
      } else if (error) {
        saw_error = true;
      }
    }
    // The stream ran out inside a block; a block cut short by a missing reply was already closed
    // above.
    if (open) finish(TransactionEnd::UNFINISHED);
  }
  return cut;
}

void take_reply(SentStatement& statement, std::string reply) {
  statement.answered = true;
  if (reply.size() <= MAX_KEPT_REPLY_BYTES) {
    statement.reply = std::move(reply);
    statement.reply_kept = true;
    return;
  }
  // The digest has to come from the full text, because only the first line is stored below.
  statement.digest = digest_of(reply);
  statement.reply_kept = false;
  // Without a line feed find gives npos, and min then limits the text to 1024 bytes; a first line
  // of 3000 bytes is cut there too. Keeping the start of the reply lets is_error_reply still match
  // an error prefix.
  statement.reply = reply.substr(0, std::min(reply.find('\n'), size_t{1024}));
}

std::string shown_reply(const SentStatement& statement) {
  if (statement.reply_kept) return statement.reply;
  return statement.reply + "\n(a reply of " + std::to_string(statement.digest.size) +
         " bytes and " + std::to_string(statement.digest.lines) +
         " lines, in full in the transcript; the judge kept its digest and first line)\n";
}

bool gives_reply(const SentStatement& statement, std::string_view replayed, bool ordered) {
  // A reply kept as a digest must not be compared as text, since reply then holds its first line
  // at most.
  if (statement.reply_kept) return same_reply(statement.reply, replayed, ordered);
  return same_reply(statement.digest, replayed, ordered);
}

TransactionCounts count_transactions(const std::vector<CutTransaction>& transactions) {
  TransactionCounts counts;
  for (const CutTransaction& t : transactions) {
    switch (t.end) {
      case TransactionEnd::COMMITTED:
        ++counts.committed;
        break;
      case TransactionEnd::ABORTED:
        ++counts.aborted;
        break;
      case TransactionEnd::ROLLED_BACK:
        ++counts.rolled_back;
        break;
      case TransactionEnd::UNFINISHED:
        ++counts.unfinished;
        break;
    }
  }
  return counts;
}

}  // namespace judge

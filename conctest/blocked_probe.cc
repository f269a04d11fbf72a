/*
 * Finds out whether a session waits for a lock by sending a filled-in statement and reading one
 * word from the reply. BlockedProbe::ask() puts the ids into the statement, sends it on the
 * monitor connection and awaits the reply, whose last line decides the answer. When sending,
 * waiting or reading the word fails, the answer is UNCLEAR. Ids enter the statement without
 * quoting, so they must have passed usable_session_id() beforehand; ask() does not check them.
 */
#include "conctest/blocked_probe.h"

#include <algorithm>
#include <cctype>

#include "conctest/session_transport.h"

BlockedProbeStatements postgres_blocked_probe() {
  return {"select pg_backend_pid()",
          "select pg_isolation_test_session_is_blocked({id}, array[{ids}])"};
}

std::string last_reply_line(const std::string& reply) {
  size_t end = reply.size();
  while (end > 0 && (reply[end - 1] == '\n' || reply[end - 1] == '\r')) --end;
  // For "x\nf\n" the trimmed end is 3, the search back from index 2 finds the line feed at 1, and
  // the result is the one character at 2, "f".
  size_t start = reply.rfind('\n', end == 0 ? 0 : end - 1);
  // A reply of line ends alone leaves end at 0 while rfind() may still match index 0; start must
  // then be 0, or end - start would wrap around.
  start = start == std::string::npos || end == 0 ? 0 : start + 1;
  return reply.substr(start, end - start);
}

ProbeAnswer read_probe_answer(const std::string& reply) {
  std::string word = last_reply_line(reply);
  // Taking unsigned char matters: std::tolower() is undefined for the negative values a plain char
  // can have.
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (word == "t" || word == "true" || word == "1" || word == "yes") return ProbeAnswer::BLOCKED;
  if (word == "f" || word == "false" || word == "0" || word == "no") {
    return ProbeAnswer::NOT_BLOCKED;
  }
  return ProbeAnswer::UNCLEAR;
}

bool usable_session_id(const std::string& id) {
  // The empty id needs its own test, because all_of() is true for an empty range.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
  });
}

std::string fill_probe(const std::string& statement, const std::string& id,
                       const std::vector<std::string>& ids) {
  std::string all;
  for (const std::string& one : ids) all += (all.empty() ? "" : ",") + one;
  std::string filled;
  // A single pass over statement: inserted text goes to filled and is not scanned again. "{id}"
  // cannot match the start of "{ids}", since its closing brace differs, so the order of the two
  // tests is free.
  for (size_t i = 0; i < statement.size();) {
    if (statement.compare(i, 5, "{ids}") == 0) {
      filled += all;
      i += 5;
    } else if (statement.compare(i, 4, "{id}") == 0) {
      filled += id;
      i += 4;
    } else {
      filled += statement[i++];
    }
  }
  return filled;
}

// session must be less than the number of ids, as the index is not checked.
ProbeAnswer BlockedProbe::ask(size_t session, std::string& error) {
  std::string sql = fill_probe(statement_, ids_[session], ids_);
  if (transport_.send(fd_, sql, limit_ms_, error) != Sent::ALL) return ProbeAnswer::UNCLEAR;
  ReceivedReply reply = transport_.await(fd_, limit_ms_, nullptr);
  switch (reply.kind) {
    case ReceivedReply::REPLY:
      break;
    case ReceivedReply::NOTHING_YET:
      error = "no reply within " + std::to_string(limit_ms_) + " ms";
      return ProbeAnswer::UNCLEAR;
    case ReceivedReply::CLOSED:
      error = "connection closed by the server";
      return ProbeAnswer::UNCLEAR;
    case ReceivedReply::FAILED:
      error = reply.error;
      return ProbeAnswer::UNCLEAR;
  }
  ProbeAnswer answer = read_probe_answer(reply.text);
  if (answer == ProbeAnswer::UNCLEAR) {
    // Quotes at most 80 characters, so that a long reply line cannot swell the error.
    error = "its reply '" + last_reply_line(reply.text).substr(0, 80) +
            "' is neither true nor false";
  }
  return answer;
}

/*
 * Builds the probe statement for one session, sends it over the monitor connection and turns the
 * reply into true, false or a failure. ask runs the chain: fill_probe puts the ids in, exchange
 * sends the statement and waits, and read_probe_answer judges the line that last_reply_line cuts
 * out. fill_probe inserts ids as they stand, without quoting, which is why usable_session_id
 * restricts their characters.
 */
#include "conctest/blocked_probe.h"

#include <algorithm>
#include <cctype>

#include "client/session_transport.h"

namespace conctest {

BlockedProbeStatements postgres_blocked_probe() {
  return {"select pg_backend_pid()",
          "select pg_isolation_test_session_is_blocked({id}, array[{ids}])"};
}

std::string last_reply_line(const std::string& reply) {
  size_t end = reply.size();
  while (end > 0 && (reply[end - 1] == '\n' || reply[end - 1] == '\r')) --end;
  // The search starts at the last character kept, so the trailing line feeds are not found again:
  // in `a\nb\n\n` end is 3, and the line feed at 1 makes start 2.
  size_t start = reply.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos || end == 0 ? 0 : start + 1;
  return reply.substr(start, end - start);
}

ProbeAnswer read_probe_answer(const std::string& reply) {
  std::string word = last_reply_line(reply);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (word == "t" || word == "true" || word == "1" || word == "yes") return ProbeAnswer::BLOCKED;
  if (word == "f" || word == "false" || word == "0" || word == "no") {
    return ProbeAnswer::NOT_BLOCKED;
  }
  return ProbeAnswer::UNCLEAR;
}

bool usable_session_id(const std::string& id) {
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
  for (size_t i = 0; i < statement.size();) {
    // Inserted text is not scanned again, and a brace that opens neither placeholder is copied
    // like any other character.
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

common::Result<bool> BlockedProbe::ask(size_t session) {
  // session is a position in ids_ and must be below its size.
  std::string sql = fill_probe(statement_, ids_[session], ids_);
  dbclient::Exchange answer = dbclient::exchange(transport_, fd_, sql, limit_ms_);
  if (!answer.status.ok()) return answer.status;
  ProbeAnswer read = read_probe_answer(answer.reply.text);
  if (read == ProbeAnswer::UNCLEAR) {
    return common::Status::bad_input("its reply '" +
                                     last_reply_line(answer.reply.text).substr(0, 80) +
                                     "' is neither true nor false");
  }
  return read == ProbeAnswer::BLOCKED;
}

}  // namespace conctest

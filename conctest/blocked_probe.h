#pragma once
// BlockedProbe: asks the server whether a session's statement waits for a lock, so that the
// waiting run marks a step waiting exactly when the server says so instead of guessing by time.
// Two statements of the user's choosing make it: one that a session sends right after it connects
// to learn its id, and a probe, sent on a monitor connection of its own, with {id} replaced by one
// session's id and {ids} by every session's id joined by commas.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace dbclient {
class SessionTransport;  // client/session_transport.h
}

namespace conctest {

// The statements of a probe; both empty when the run has none.
struct BlockedProbeStatements {
  std::string session_id;  // sent on each session connection once it is open
  std::string blocked;     // the probe, with the {id} and {ids} placeholders
};

// The preset that `--blocked postgres` names: PostgreSQL's backend process id and its function
// that tells whether a backend waits for a lock held by one of the others.
BlockedProbeStatements postgres_blocked_probe();

// Whether the last line of a probe's reply means blocked (t, true, 1, yes, in any case), not
// blocked (f, false, 0, no), or neither.
enum class ProbeAnswer { BLOCKED, NOT_BLOCKED, UNCLEAR };
ProbeAnswer read_probe_answer(const std::string& reply);

// The last line of reply without its line end (a reply ends in one or more line feeds).
std::string last_reply_line(const std::string& reply);

// Whether id can stand in a statement as it is: 1 to 64 letters, digits, '_', '.', ':' or '-'.
// An id is text from the server that goes back into statements; anything else is refused.
bool usable_session_id(const std::string& id);

// statement with every {id} replaced by id and every {ids} by ids joined with commas.
std::string fill_probe(const std::string& statement, const std::string& id,
                       const std::vector<std::string>& ids);

class BlockedProbe {
 public:
  // monitor_fd: an open connection of transport used for nothing else, owned by the caller; the
  // transport must outlive the probe. ids: one per session, in session order. limit_ms: how long
  // one probe's reply is awaited.
  BlockedProbe(const std::string& statement, std::vector<std::string> ids,
               dbclient::SessionTransport& transport, int monitor_fd, int64_t limit_ms)
      : statement_(statement),
        ids_(std::move(ids)),
        transport_(transport),
        fd_(monitor_fd),
        limit_ms_(limit_ms) {}

  // Asks whether session's statement in flight waits for a lock: true when it does. Fails with
  // the reason when the probe cannot be sent, gets no reply in time, or its reply says neither.
  common::Result<bool> ask(size_t session);

 private:
  std::string statement_;
  std::vector<std::string> ids_;
  dbclient::SessionTransport& transport_;
  int fd_;
  int64_t limit_ms_;
};

}  // namespace conctest

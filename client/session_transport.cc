/*
 * Runs one statement through a transport: a failed send returns at once, and each wait gets the
 * full limit, so 300 ms can grow to 600.
 */
#include "client/session_transport.h"

namespace dbclient {

Exchange exchange(SessionTransport& transport, int connection, const std::string& sql,
                  int64_t limit_ms, StopFlag stop) {
  Exchange result;
  result.status = transport.send(connection, sql, limit_ms);
  if (!result.status.ok()) return result;
  result.sent = true;
  result.reply = transport.await(connection, limit_ms, stop);
  if (result.reply.outcome != ReceiveOutcome::REPLY) result.status = result.reply.status;
  return result;
}

}  // namespace dbclient

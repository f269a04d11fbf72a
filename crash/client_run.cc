/*
 * Each client is a closed loop: a statement waits for its reply before the next goes out.
 * run_client draws an operation, hands its statements to exchange one by one and turns the results
 * into the operation's state. exchange fills the ClientLog as it goes, and statements_in_flight
 * later holds those records against the kill time.
 */
#include "crash/client_run.h"

#include "client/connection.h"

namespace crash {

namespace {

int64_t micros_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// How long one send may wait for room: a server that stops reading is as good as killed.
constexpr int64_t SEND_LIMIT_MS = 5000;

// Sends sql and awaits its reply, recording both. False when the connection ended or stop was
// set before a reply came.
bool exchange(int fd, const std::string& sql, size_t operation, size_t statement,
              Clock::time_point start, const std::atomic<bool>& stop, ClientLog& log,
              std::string& reply) {
  StatementRecord record;
  record.operation = operation;
  record.statement = statement;
  record.sent_us = micros_since(start);
  common::Status sent = dbclient::send_statement(fd, sql, SEND_LIMIT_MS);
  if (!sent.ok()) {
    log.ended = sent.message();
    return false;  // not recorded: it never reached the server whole
  }
  // Recorded before the wait, with replied_us still -1, so that a connection lost during the wait
  // leaves the statement counted as unanswered.
  log.statements.push_back(record);
  for (;;) {
    dbclient::Reply received = dbclient::await_reply(fd, REPLY_POLL_MS);
    if (received.outcome == dbclient::ReceiveOutcome::REPLY) {
      log.statements.back().replied_us = micros_since(start);
      log.statements.back().reply = received.text;
      reply = received.text;
      return true;
    }
    if (received.outcome == dbclient::ReceiveOutcome::CLOSED) {
      log.ended = "the server closed the connection";
      return false;
    }
    if (received.outcome == dbclient::ReceiveOutcome::FAILED) {
      log.ended = received.status.message();
      return false;
    }
    // Looked at after a poll that brought neither a reply nor an end, so a reply already there is
    // taken even when stop is set.
    if (stop.load()) {
      log.ended = "stopped";
      return false;
    }
  }
}

}  // namespace

bool is_ok_reply(const std::string& reply) {
  std::string text = reply;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text == "OK";
}

void run_client(int fd, int client, std::mt19937_64 random, IdCounters& ids,
                Clock::time_point start, const std::atomic<bool>& stop, ClientLog& log) {
  while (!stop.load()) {
    log.operations.push_back(next_operation(random, client, ids));
    const size_t index = log.operations.size() - 1;
    const std::vector<std::string> statements = log.operations[index].statements;
    for (size_t i = 0; i < statements.size(); ++i) {
      std::string reply;
      if (!exchange(fd, statements[i], index, i, start, stop, log, reply)) {
        // A failed send adds no record, so the last record tells whether this statement went out.
        // If the second of two statements cannot be sent, the last record is statement 0 and the
        // operation is UNFINISHED; if it was sent but not answered, it is IN_FLIGHT.
        bool last_sent = i + 1 == statements.size() && !log.statements.empty() &&
                         log.statements.back().operation == index &&
                         log.statements.back().statement == i;
        log.operations[index].state =
            last_sent ? OperationState::IN_FLIGHT : OperationState::UNFINISHED;
        return;
      }
      if (is_ok_reply(reply)) {
        if (i + 1 == statements.size()) {
          log.operations[index].state = OperationState::ACKNOWLEDGED;
          log.operations[index].acknowledged_us = log.statements.back().replied_us;
        }
        continue;
      }
      log.operations[index].state = OperationState::REFUSED;
      // The rollback is recorded under the index one past the operation's own statements, and the
      // state stays REFUSED whatever comes back. A refused last statement is followed by none.
      if (statements.size() > 1 && i + 1 < statements.size()) {
        std::string ignored;
        if (!exchange(fd, "rollback", index, statements.size(), start, stop, log, ignored)) return;
      }
      break;
    }
  }
}

int64_t statements_in_flight(const std::vector<ClientLog>& logs, int64_t kill_us) {
  int64_t in_flight = 0;
  for (const ClientLog& log : logs) {
    for (const StatementRecord& record : log.statements) {
      // With kill_us 100, a reply read at 100 counts as answered and one read at 101 as
      // outstanding.
      bool outstanding = record.replied_us < 0 || record.replied_us > kill_us;
      if (record.sent_us <= kill_us && outstanding) ++in_flight;
    }
  }
  return in_flight;
}

}  // namespace crash

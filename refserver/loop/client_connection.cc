/*
 * Moves one client's bytes from socket to statement reader, from there to the engine session, and
 * the replies back out through one output buffer. A statement is answered either at once or later
 * through resume_engine, and in_flight_ holds back the next one meanwhile, so replies keep the
 * order of the statements. A false return means that the socket failed; engine errors travel as
 * reply text.
 */
#include "refserver/loop/client_connection.h"

#include <sys/socket.h>

#include <cerrno>

#include "refserver/loop/reply_format.h"

namespace refserver {

ClientConnection::ClientConnection(serverio::UniqueFd fd, std::unique_ptr<EngineSession> session,
                                   std::string session_error)
    : fd_(std::move(fd)), session_(std::move(session)), session_error_(std::move(session_error)) {}

ClientConnection::~ClientConnection() {
  session_.reset();  // rolls back an open transaction before the client sees its socket close
}

bool ClientConnection::receive(char* scratch, std::size_t scratch_size) {
  for (;;) {
    const ssize_t count = recv(fd_.get(), scratch, scratch_size, 0);
    if (count > 0) {
      reader_.feed(std::string_view(scratch, static_cast<std::size_t>(count)));
      return true;
    }
    if (count == 0) {
      input_ended_ = true;  // an unfinished statement is dropped with the connection
      // End of input is no failure: statements already complete must still run and their replies
      // go out.
      return true;
    }
    if (errno == EINTR) continue;
    // An empty socket is normal here, and the caller simply polls again.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

bool ClientConnection::run_next_statement() {
  if (!has_runnable_statement()) return true;
  std::optional<serverio::FramedStatement> statement = reader_.next();
  // Checked before the session, so an oversized statement gets this answer even when there is no
  // session.
  if (statement->oversized) {
    output_ += format_error("statement longer than " + std::to_string(MAX_STATEMENT_BYTES) +
                            " bytes; it was not run");
  } else if (!session_) {
    output_ += format_error("no database session for this connection: " + session_error_);
  } else {
    std::optional<std::string> reply = session_->start(statement->text);
    if (!reply) {
      in_flight_ = true;  // the reply comes through resume_engine()
      return true;
    }
    output_ += *reply;
  }
  return flush();
}

bool ClientConnection::resume_engine() {
  std::optional<std::string> reply = session_->resume();
  if (reply) {
    in_flight_ = false;
    // An empty result leaves in_flight_ as it was, since the session may still be connecting or
    // running.
    output_ += *reply;
    return flush();
  }
  return true;
}

bool ClientConnection::flush() {
  while (pending_output() > 0) {
    // MSG_NOSIGNAL turns a vanished client into an error return; otherwise SIGPIPE could end the
    // process.
    const ssize_t sent = send(fd_.get(), output_.data() + output_sent_, pending_output(),
                              MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // Erasing shifts the unsent rest, so it waits until 65536 sent bytes have piled up. With
      // 200000 bytes queued and 70000 sent, 130000 remain and the offset returns to 0.
      if (output_sent_ >= MAX_PENDING_OUTPUT) {  // keep the queue from growing without end
        output_.erase(0, output_sent_);
        output_sent_ = 0;
      }
      return true;
    }
    output_sent_ += static_cast<std::size_t>(sent);
  }
  output_.clear();
  output_sent_ = 0;
  return true;
}

bool ClientConnection::finished() const {
  return input_ended_ && !reader_.has_ready() && pending_output() == 0 && !in_flight_;
}

}  // namespace refserver

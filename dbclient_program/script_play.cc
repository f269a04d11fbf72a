#include "dbclient_program/script_play.h"

#include "client/connection.h"
#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "conctest/transcript_format.h"

namespace dbclient_program {

void Transcript::add(std::string_view piece) {
  text += piece;
  if (echo != nullptr) {
    std::fwrite(piece.data(), 1, piece.size(), echo);
    std::fflush(echo);
  }
}

std::string script_line(std::string_view name) {
  std::string line = "script ";
  line += name;
  return line + "\n";
}

namespace {

// Ends the play at line: "... line N EVENT" in the transcript, "NAME:N: EVENT" for the caller.
PlayResult stopped(PlayResult result, PlayEnd end, std::string_view name, size_t line,
                   const std::string& event, Transcript& transcript) {
  transcript.add(conctest::event_line("line " + std::to_string(line), event));
  result.end = end;
  result.problems.push_back(std::string(name) + ":" + std::to_string(line) + ": " + event);
  return result;
}

}  // namespace

PlayResult play_script(int fd, std::string_view name, const std::vector<std::string>& statements,
                       int64_t wait_ms, Transcript& transcript) {
  PlayResult result;
  for (size_t i = 0; i < statements.size(); ++i) {
    const size_t line = i + 1;
    if (i > 0) {
      // The rest of a reply that came in pieces, or a second one, is no reply to this statement.
      bool ended = false;
      std::string extra = dbclient::take_unexpected_bytes(fd, ended);
      if (!extra.empty()) {
        std::string text =
            conctest::unexpected_bytes_text("line " + std::to_string(line - 1), extra);
        transcript.add("... " + text + "\n");
        result.end = PlayEnd::UNEXPECTED_BYTES;
        result.problems.push_back(std::string(name) + ":" + std::to_string(line - 1) + ": " + text);
      }
    }
    transcript.add(conctest::statement_line(std::to_string(line), statements[i]));
    dbclient::Exchange answer =
        dbclient::exchange(dbclient::PollTransport::instance(), fd, statements[i], wait_ms);
    if (answer.status.ok()) {
      transcript.add(conctest::reply_block(answer.reply.text, answer.reply.filled));
    } else if (answer.sent && answer.reply.outcome == dbclient::ReceiveOutcome::NOTHING_YET) {
      return stopped(result, PlayEnd::NO_REPLY, name, line, "given up: " + answer.status.message(),
                     transcript);
    } else {  // the send failed, or the server closed the connection or broke it
      return stopped(result, PlayEnd::SERVER_GONE, name, line,
                     "ended by the server: " + answer.status.message(), transcript);
    }
  }
  return result;
}

}  // namespace dbclient_program

#pragma once
// TestServer is a scriptable stand-in for the database server, run in a background thread of a
// test process: it accepts stream connections on a Unix-domain path or a TCP port on 127.0.0.1,
// reads NUL-terminated statements on all of them at once, answers each one as its ServerScript
// says, and records every byte it received so that tests can check exactly what a client sent.
//
// Typical use:
//   TestServer server;
//   ServerScript script;
//   script.replies["a"] = "A";
//   ASSERT_TRUE(server.start_unix(unique_socket_path("mytest"), script).ok()) << server.error();
//   ... run the client against server.unix_path() ...
//   ASSERT_TRUE(server.wait_for_statements(3));
//   EXPECT_EQ(server.received(1), std::string("a\0b\0\0", 5));
//   server.stop();  // or let the destructor do it

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/status.h"
#include "serverio/unique_fd.h"
#include "testserver/server_record.h"

namespace testserver {

// How a connection ends when a CloseRule fires.
enum class Hangup {
  AFTER_REPLY,  // answer the statement as usual, then close (the client gets the reply, then EOF)
  INSTEAD_OF_REPLY,  // close without answering (the client's receive returns 0)
  RESET,             // reset without answering (the client's receive fails with ECONNRESET)
};

// Ends connection `conn` (numbered from 1 in accept order; 0 means every connection) when its
// `after`-th statement (counted from 1 per connection) has been received.
struct CloseRule {
  int conn = 0;
  int after = 1;
  Hangup how = Hangup::AFTER_REPLY;
};

// What the server does with each statement. The default script echoes every statement as
// "<conn>:<statement>", e.g. "1:select 1" for "select 1" on the first connection accepted, and
// never closes a connection.
struct ServerScript {
  // Fixed replies by exact statement text (the bytes before the NUL); these win over the echo.
  // An empty reply string sends nothing.
  std::map<std::string, std::string> replies;
  // Statements that get no reply at all; the connection stays open and is read on.
  std::set<std::string> silent;
  // If > 0, every reply that would be sent is replaced by pattern_reply(reply_size).
  size_t reply_size = 0;
  // If > 0, a reply longer than split_at bytes goes out as two writes: its first split_at bytes,
  // then, split_pause_ms later, the rest.
  size_t split_at = 0;
  int split_pause_ms = 50;
  // Pause before each reply, counted from the moment its statement was read or, while an earlier
  // reply on the same connection is still going out, from the end of that one.
  int reply_delay_ms = 0;
  // Connection closes; for a statement the first rule that matches (conn, count) fires. Once a
  // close is due no more replies are sent and the connection is not polled for input; bytes already
  // waiting when an orderly close happens are still read and recorded, since closing with unread
  // input would reset the connection.
  std::vector<CloseRule> closes;
  // Slow reader: if read_chunk > 0, at most read_chunk bytes are read per read call, and after each
  // read the connection is left unread for read_pause_ms. Lets tests fill a client's socket buffer.
  size_t read_chunk = 0;
  int read_pause_ms = 0;

  // Lock mode, for clients that must cope with statements that wait. A statement whose text is a
  // key of lock_takes takes the lock it names for its connection: when the lock is free or already
  // the connection's, the statement is answered at once; when another connection holds it, the
  // statement gets no reply, and the connection's later statements are held unanswered, until the
  // lock is released and given to it (waiters get a lock in the order they asked for it). A
  // statement in lock_releases, and the end of the connection, release every lock the connection
  // holds; the waiters' replies go out before the releasing statement's own, so a client that has
  // the releasing reply finds those of the freed statements already sent. Two connections that each
  // take a lock and then ask for the other's wait for ever: a deadlock. The replies themselves are
  // the usual ones (fixed or echo).
  std::map<std::string, std::string> lock_takes;  // statement text -> lock name
  std::set<std::string> lock_releases;

  // Lock probes, for clients that ask which connection waits. A statement equal to
  // session_id_query answers "id\nN\n", N the connection's number; one made of
  // blocked_query_prefix and a connection number (anything may follow the number) answers "t\n"
  // while that connection waits for a lock, else "f\n". Empty: no such statements.
  std::string session_id_query;
  std::string blocked_query_prefix;
  // Pauses before the replies to these statements (by exact text), in place of reply_delay_ms.
  std::map<std::string, int> reply_delays_ms;
};

// The n-byte reply used by ServerScript::reply_size: byte i is 'A' + i % 26 ("ABC...ZAB...").
std::string pattern_reply(size_t n);

// A fresh socket path under /tmp, unique within the machine for this process and call
// ("/tmp/ts-<pid>-<counter>-<tag>.sock"); tag should be short so the path stays under 108 bytes.
// The file is not created.
std::string unique_socket_path(const std::string& tag);

class TestServer {
 public:
  TestServer() = default;
  ~TestServer();  // stop()
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Listen on the Unix-domain path (an existing file there is removed first) and start the server
  // thread. Fails, with error() set to the same line, if the server is already running or
  // listening fails.
  common::Status start_unix(const std::string& path, const ServerScript& script = {});
  // Listen on 127.0.0.1:port (0 picks a free ephemeral port; see port()) with SO_REUSEADDR, and
  // start the server thread. Fails, with error() set to the same line, on failure.
  common::Status start_tcp(int port, const ServerScript& script = {});
  // Wake and join the thread, close every socket, remove the Unix path. Idempotent. The record
  // stays readable until the next start.
  void stop();

  bool running() const { return thread_.joinable(); }
  int port() const { return port_; }                           // bound TCP port, 0 for Unix
  const std::string& unix_path() const { return unix_path_; }  // "" for TCP
  // Why the last start failed (its Status's line), for a test's failure message; "" after a start
  // that succeeded.
  const std::string& error() const { return error_; }

  // --- Observation; all thread-safe, callable while the server runs (see ServerRecord). ---
  // So far; the last connection accepted has this number.
  int connections_accepted() const { return record_.accepted(); }
  size_t statement_count() const { return record_.statement_count(); }  // over all connections
  // Every statement in the order the server read them, over all connections.
  std::vector<ReceivedStatement> statements() const { return record_.statements(); }
  // The statements of connection conn (from 1), in order; empty for an unknown number.
  std::vector<std::string> statements(int conn) const { return record_.statements(conn); }
  // All raw bytes read on connection conn, NULs included; an unterminated tail is included too.
  std::string received(int conn) const { return record_.received(conn); }

  // Block until the condition holds or timeout_ms passes; return whether it holds.
  bool wait_for_statements(size_t n, int timeout_ms = 5000) const {
    return record_.wait_for_statements(n, timeout_ms);
  }
  bool wait_for_connections(int n, int timeout_ms = 5000) const {
    return record_.wait_for_connections(n, timeout_ms);
  }
  bool wait_for_closed(int n, int timeout_ms = 5000) const {
    return record_.wait_for_closed(n, timeout_ms);
  }

  // Write the record to path, as ServerRecord::to_text() gives it. Fails with
  // "cannot write PATH: <the system's text>" when the file cannot be written.
  common::Status write_record(const std::string& path) const;

 private:
  common::Status start(serverio::UniqueFd listen_fd, const ServerScript& script);
  // Keeps `message` in error() and returns it as a failure.
  common::Status fail(std::string message);

  ServerRecord record_;
  ServerScript script_;  // read by the thread only while it runs
  std::thread thread_;
  serverio::UniqueFd wake_read_;   // the thread's poll wakes when stop() writes a byte
  serverio::UniqueFd wake_write_;  // into this end of the pipe
  int port_ = 0;
  std::string unix_path_;
  std::string error_;
};

}  // namespace testserver

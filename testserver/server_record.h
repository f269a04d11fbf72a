#pragma once
// ServerRecord is what a stand-in server has received: the connections accepted and closed, every
// statement in the order it was read and every raw byte per connection. The server's loop thread
// writes it and the test's thread reads it, at the same time: every member is thread-safe, and the
// waits wake as soon as the loop adds what they wait for.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace testserver {

// One statement as received: the connection it came on and its text without the NUL.
struct ReceivedStatement {
  int conn = 0;
  std::string text;
};

class ServerRecord {
 public:
  // --- Written by the server's loop. ---
  // Forgets everything, for a new start of the server.
  void clear();
  // Counts a connection just accepted and returns its number: 1 for the first, and so on.
  int add_connection();
  // Appends bytes read on connection conn (a number add_connection returned) and the statements
  // they completed, in reading order.
  void add_bytes(int conn, std::string_view bytes, std::vector<ReceivedStatement> statements);
  // Counts a connection that ended, by either side.
  void add_closed();

  // --- Read by anyone. ---
  int accepted() const;  // the last connection accepted has this number
  int closed() const;
  std::size_t statement_count() const;
  // Every statement in the order the server read them, over all connections.
  std::vector<ReceivedStatement> statements() const;
  // The statements of connection conn (from 1), in order; empty for an unknown number.
  std::vector<std::string> statements(int conn) const;
  // All raw bytes read on connection conn, NULs included; "" for an unknown number.
  std::string received(int conn) const;

  // Block until the condition holds or timeout_ms passes; return whether it holds.
  bool wait_for_statements(std::size_t n, int timeout_ms) const;
  bool wait_for_connections(int n, int timeout_ms) const;
  bool wait_for_closed(int n, int timeout_ms) const;

  // The record as text: for each statement in reading order one line "<conn>:<text>" with '\\',
  // '\n', '\r' and other bytes below 0x20 escaped as \\, \n, \r, \xHH; then, for every connection
  // whose bytes end in an unterminated statement, one line "<conn>!<bytes>" escaped the same way.
  std::string to_text() const;

 private:
  template <typename Condition>
  bool wait_until(Condition condition, int timeout_ms) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Guarded by mutex_.
  int accepted_ = 0;
  int closed_ = 0;
  std::vector<ReceivedStatement> statements_;
  std::vector<std::string> raw_;  // raw_[conn - 1]: bytes read on connection conn
};

}  // namespace testserver

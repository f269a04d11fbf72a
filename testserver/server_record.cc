/*
 * Keeps what a server thread received so that another thread can read it or wait for it. Writers
 * change the counts, statements and raw bytes under mutex_ and, except in clear(), wake the
 * waiters once the mutex is released. Readers take the same mutex and return copies, so a result
 * stays valid while the loop goes on writing. add_connection() must hand out a number before
 * add_bytes() can use it.
 */
#include "testserver/server_record.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace testserver {
namespace {

// Appends text to out with backslash, and bytes below 0x20 escaped.
void append_escaped(std::string& out, std::string_view text) {
  // Read as unsigned char so that bytes from 0x80 up do not turn negative where char is signed and
  // get escaped; they are copied unchanged.
  for (unsigned char ch : text) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
}

}  // namespace

void ServerRecord::clear() {
  std::lock_guard lock(mutex_);
  accepted_ = 0;
  closed_ = 0;
  statements_.clear();
  raw_.clear();
}

int ServerRecord::add_connection() {
  int number;
  {
    std::lock_guard lock(mutex_);
    // The count and raw_ grow under one lock, so raw_ has one entry for each number given out.
    number = ++accepted_;
    raw_.emplace_back();
  }
  changed_.notify_all();
  return number;
}

void ServerRecord::add_bytes(int conn, std::string_view bytes,
                             std::vector<ReceivedStatement> statements) {
  {
    // Bytes and statements go in under one lock, so a reader that sees a statement also finds its
    // bytes. conn must have been given out since the last clear().
    std::lock_guard lock(mutex_);
    raw_[conn - 1].append(bytes);
    for (ReceivedStatement& s : statements) statements_.push_back(std::move(s));
  }
  changed_.notify_all();
}

void ServerRecord::add_closed() {
  {
    std::lock_guard lock(mutex_);
    ++closed_;
  }
  changed_.notify_all();
}

int ServerRecord::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int ServerRecord::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t ServerRecord::statement_count() const {
  std::lock_guard lock(mutex_);
  return statements_.size();
}

std::vector<ReceivedStatement> ServerRecord::statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

std::vector<std::string> ServerRecord::statements(int conn) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const ReceivedStatement& s : statements_) {
    if (s.conn == conn) texts.push_back(s.text);
  }
  return texts;
}

std::string ServerRecord::received(int conn) const {
  std::lock_guard lock(mutex_);
  if (conn < 1 || conn > static_cast<int>(raw_.size())) return "";
  return raw_[conn - 1];
}

template <typename Condition>
bool ServerRecord::wait_until(Condition condition, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // The condition runs with mutex_ held, so it reads the members directly; calling accepted()
  // there would lock the mutex twice. It is tested before any waiting, so a count already reached
  // returns at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), condition);
}

bool ServerRecord::wait_for_statements(std::size_t n, int timeout_ms) const {
  return wait_until([&] { return statements_.size() >= n; }, timeout_ms);
}

bool ServerRecord::wait_for_connections(int n, int timeout_ms) const {
  return wait_until([&] { return accepted_ >= n; }, timeout_ms);
}

bool ServerRecord::wait_for_closed(int n, int timeout_ms) const {
  return wait_until([&] { return closed_ >= n; }, timeout_ms);
}

std::string ServerRecord::to_text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const ReceivedStatement& s : statements_) {
    text += std::to_string(s.conn) + ":";
    append_escaped(text, s.text);
    text += "\n";
  }
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    const std::string& raw = raw_[i];
    // For "a\0tail" the last NUL is at 1 and the tail starts at 2. Bytes that end in a NUL give
    // tail == raw.size() and no line.
    std::size_t last_nul = raw.rfind('\0');
    std::size_t tail = last_nul == std::string::npos ? 0 : last_nul + 1;
    if (tail < raw.size()) {
      text += std::to_string(i + 1) + "!";
      append_escaped(text, std::string_view(raw).substr(tail));
      text += "\n";
    }
  }
  return text;
}

}  // namespace testserver

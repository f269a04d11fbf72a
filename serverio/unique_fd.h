#pragma once
// UniqueFd owns one file descriptor and closes it when it goes out of scope, so that no path out
// of a function can leak a socket or a pipe. Move-only: exactly one UniqueFd closes a descriptor.
//
//   serverio::UniqueFd fd(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
//   if (!fd.valid()) return;
//   send(fd.get(), ...);  // closed at the end of the scope

#include <utility>

#include "common/result.h"

namespace serverio {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes ownership of fd; a negative value means "no descriptor".
  explicit UniqueFd(int fd) : fd_(fd < 0 ? -1 : fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  // The descriptor, still owned by this object; -1 when there is none.
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes the descriptor held (if any) and takes ownership of fd instead.
  void reset(int fd = -1);

  // Gives up ownership without closing: returns the descriptor (or -1) and holds none.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The two ends of a pipe.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Makes a pipe whose two ends are close-on-exec, with `flags` (such as O_NONBLOCK) added to both;
// or the failure "cannot make a pipe: TEXT" with the system's error number.
common::Result<Pipe> make_pipe(int flags = 0);

}  // namespace serverio

#pragma once
// Result<T>: what a function that makes a value returns, the value or the Status of why there is
// none, so that no out-parameter, sentinel or flag travels beside it.
//
//   common::Result<serverio::UniqueFd> listener = serverio::listen_tcp(address, 128, name);
//   if (!listener.ok()) return listener.status();
//   serve(std::move(listener).value());

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/status.h"

namespace common {

template <typename T>
class [[nodiscard]] Result {
 public:
  // A value.
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, as a returned value reads
  // A failure; an ok status, which would leave neither a value nor a reason, is taken as the
  // failure "a result without a value".
  Result(Status status)  // NOLINT: implicit, as a returned failure reads
      : status_(status.ok() ? Status::failure("a result without a value") : std::move(status)) {}

  bool ok() const { return value_.has_value(); }

  // Success, or why there is no value.
  const Status& status() const { return status_; }

  // The value; ok() must hold (a call without one ends the process: it is a bug of the caller).
  const T& value() const& { return checked(); }
  T& value() & { return checked(); }
  T&& value() && { return std::move(checked()); }
  const T& operator*() const& { return checked(); }
  T& operator*() & { return checked(); }
  const T* operator->() const { return &checked(); }
  T* operator->() { return &checked(); }

 private:
  const T& checked() const {
    if (!value_) no_value();
    return *value_;
  }
  T& checked() {
    if (!value_) no_value();
    return *value_;
  }
  [[noreturn]] void no_value() const {
    std::fprintf(stderr, "Result::value() without a value: %s\n", status_.message().c_str());
    std::abort();
  }

  std::optional<T> value_;
  Status status_;
};

}  // namespace common

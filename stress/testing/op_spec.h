#pragma once
// Hand-written histories for the checker's tests: a transaction's operations as a short list of
// appends and reads, added to a History as the driver would record them.

#include <cstdint>
#include <utility>
#include <vector>

#include "stress/history.h"

namespace stress::test_histories {

// One operation: an append of value to key, or a read of key that returned values.
struct OpSpec {
  OpKind kind;
  int64_t key;
  int64_t value;                // WRITE
  std::vector<int64_t> values;  // READ
};

inline OpSpec A(int64_t key, int64_t value) { return {OpKind::WRITE, key, value, {}}; }
inline OpSpec R(int64_t key, std::vector<int64_t> values) {
  return {OpKind::READ, key, 0, std::move(values)};
}

// Adds txn (its id, outcome, times and steps as the caller set them) with the operations specs.
inline void add_spec_transaction(History& history, Transaction txn,
                                 const std::vector<OpSpec>& specs) {
  std::vector<Op> ops;
  std::vector<int64_t> values;
  for (const OpSpec& o : specs) {
    Op op;
    op.kind = o.kind;
    op.key = o.key;
    op.value = o.value;
    op.count = static_cast<uint32_t>(o.values.size());
    values.insert(values.end(), o.values.begin(), o.values.end());
    ops.push_back(op);
  }
  add_transaction(history, std::move(txn), ops, values);
}

}  // namespace stress::test_histories

/*
 * Hands the collected lines to the sink, from owned or borrowed memory.
 */
#include "generator/output.h"

namespace generator {

// data_ is initialised from owned_, so owned_ must stay declared before it.
LineBuffer::LineBuffer(ByteSink& sink, size_t capacity)
    : sink_(sink), owned_(new char[capacity]), data_(owned_.get()), capacity_(capacity) {}

LineBuffer::LineBuffer(ByteSink& sink, char* memory, size_t capacity)
    : sink_(sink), data_(memory), capacity_(capacity) {}

LineBuffer::~LineBuffer() { flush(); }

void LineBuffer::flush() {
  if (used_ > 0) sink_.write(data_, used_);
  used_ = 0;
}

}  // namespace generator

/*
 * Cuts a received buffer to its text and appends that to a stream, reporting the stream's state.
 */
#include "conctest/reply_log.h"

#include <cstring>

size_t reply_length(const char* response, int count, size_t buffer_size) {
  if (count <= 0) return 0;
  // count is positive here, so the cast cannot wrap.
  size_t limit =
      static_cast<size_t>(count) < buffer_size ? static_cast<size_t>(count) : buffer_size;
  const void* nul = std::memchr(response, '\0', limit);
  return nul == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(nul) - response);
}

bool append_reply(std::ostream& log, const char* response, int count, size_t buffer_size) {
  size_t length = reply_length(response, count, buffer_size);
  if (length > 0) log.write(response, static_cast<std::streamsize>(length));
  // Flushed even when nothing was written, so a failing device still shows in the result.
  log.flush();
  return static_cast<bool>(log);
}

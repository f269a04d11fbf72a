#pragma once
// Appending operation replies to the reply log.

#include <cstddef>
#include <ostream>

// The number of reply bytes to log for a receive that returned count into a response buffer of
// buffer_size bytes: 0 for a count of 0 or less, else the bytes before the first NUL among the
// first min(count, buffer_size). Never reads past the buffer, so a reply that fills it whole is
// logged whole.
size_t reply_length(const char* response, int count, size_t buffer_size);

// Writes those bytes to log, with nothing before or after them, and flushes it so that every
// reply received is on disk even if a later operation never gets its reply. Returns false when the
// write or the flush failed (the log's state then says so; errno holds the system's reason).
bool append_reply(std::ostream& log, const char* response, int count, size_t buffer_size);

#pragma once
// Whole files read into and written from strings, with errors as one line: a case's expected
// transcript, the JUnit file, a server's captured output.

#include <string>

#include "common/status.h"

namespace common {

// Reads the file at path whole into content and sets found; when the file does not exist, succeeds
// with found false. Fails ("cannot read PATH: TEXT") when it exists but cannot be read, or is not
// a regular file (a FIFO or a device is refused without waiting for a writer: "cannot read PATH:
// not a regular file").
Status read_whole_file(const std::string& path, std::string& content, bool& found);

// Replaces the file at path with content: writes a new file beside it and renames it into place,
// so that the file at path is always either the old one whole or the new one whole, also when the
// write fails (a full device) or another process reads it meanwhile. Fails ("cannot write PATH:
// TEXT") when it cannot be written in full; the old file is then untouched and the new one
// removed.
Status write_whole_file(const std::string& path, const std::string& content);

}  // namespace common

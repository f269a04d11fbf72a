#pragma once
// The data directory that {dir} stands for: made by the tool under $TMPDIR (when that is a short
// plain path) or /tmp, kept across the server's restarts and removed at the end unless kept.

#include <string>

#include "common/status.h"

namespace crash {

// Makes a new private directory conctest-crash-data-XXXXXX into path.
common::Status make_data_directory(std::string& path);

}  // namespace crash

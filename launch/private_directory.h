#pragma once
// Private directories for servers and their data: made under $TMPDIR when that is a short path of
// plain characters (so that a path under it needs no quoting in a shell command and a socket in
// it fits a socket address), else under /tmp.

#include <string>

#include "common/result.h"

namespace launch {

// $TMPDIR when it is an absolute path of at most 60 letters, digits, '/', '.', '_' or '-', else
// "/tmp".
std::string temporary_root();

// Makes a new directory PREFIX-XXXXXX (mode 0700) under temporary_root() and gives its path; fails
// with "cannot make a WHAT in ROOT: TEXT".
common::Result<std::string> make_private_directory(const std::string& prefix, const char* what);

}  // namespace launch

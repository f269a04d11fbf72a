#pragma once
// Makes sure that descriptors 0, 1 and 2 are open before a program opens anything of its own.
//
// A program started with one of them closed would otherwise get that number for its first file or
// socket, and whatever it then prints on standard output or standard error would go into that
// file or down that socket.

namespace common {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (0 for reading, 1 and 2 for
// writing); open ones are left as they are. Call it first in main, before any other open. Returns
// false if /dev/null cannot be opened, which leaves the remaining closed descriptors closed.
bool ensure_standard_descriptors();

}  // namespace common

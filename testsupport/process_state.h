#pragma once
// Whether a process a test started (or saw started) has ended, for tests that check that nothing
// is left running.

#include <sys/types.h>

namespace test_support {

// True when no process pid exists any more (or only as a zombie nobody has reaped yet).
bool process_is_gone(pid_t pid);

}  // namespace test_support

#include "testsupport/process_state.h"

#include <signal.h>

#include <string>

#include "testsupport/file_text.h"

namespace test_support {

bool process_is_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  // The state follows the command name, which is in parentheses and may itself hold some.
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

}  // namespace test_support

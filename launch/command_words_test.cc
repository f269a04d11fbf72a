/*
 * Runs plain_command_words over a table of commands, some to be split and the others to be left to
 * the shell.
 */
#include "launch/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace launch {
namespace {

TEST(CommandWordsTest, PlainCommandsSplitAtBlanksAndOthersNeedTheShell) {
  using Words = std::vector<std::string>;
  // The last five rows hold plain characters only and are refused for their first word, such as
  // `PORT=5` or `exec`; rows with quotes, `$` or `;` already fail on their characters.
  const struct {
    const char* command;
    Words words;  // empty: through the shell
  } cases[] = {
      {"refserver -s /tmp/d/server.sock", {"refserver", "-s", "/tmp/d/server.sock"}},
      {"  ./srv\t--port=5 -d a.db  ", {"./srv", "--port=5", "-d", "a.db"}},
      {"srv --opt=a,b:c+d@e%f", {"srv", "--opt=a,b:c+d@e%f"}},
      {"", {}},
      {"   ", {}},
      {"srv 'quoted arg'", {}},
      {"srv \"x\"", {}},
      {"srv $HOME", {}},
      {"srv ~/db", {}},
      {"srv *.db", {}},
      {"srv > log", {}},
      {"srv; other", {}},
      {"srv\nother", {}},
      {"srv & other", {}},
      {"srv | tee log", {}},
      {"srv {a,b}", {}},
      {"srv # comment", {}},
      {"srv a\\ b", {}},
      {"PORT=5 srv", {}},
      {"exec srv -s x", {}},
      {"echo hello", {}},
      {"time srv", {}},
      {"if srv", {}},
  };
  // The quotes in the message make an empty command and outer blanks visible.
  for (const auto& c : cases) {
    EXPECT_EQ(plain_command_words(c.command), c.words) << "'" << c.command << "'";
  }
}

}  // namespace
}  // namespace launch

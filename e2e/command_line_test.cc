// The command-line rules every program follows (docs/command-lines.md), as one table of
// program x arguments x expected exit status and output: --version and --help, the long option
// names, a bad command line (exit 2, one line on standard error) and the statuses a documented
// contract fixes (conctest's missing operands).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::TempDir;

// Identifies one program under test. The name is the text the program must print about itself,
// which version(), help() and bad_line() build their expectations from; the path is the executable
// that gets started. Both are bare pointers that own nothing, so they must point at text that
// lives for the whole run, as string literals do.
struct Program {
  const char* name;
  const char* path;
};
// The name must match what the program prints, not its file name or the constant's name: SUITE,
// for example, has to introduce itself as "conctest-suite". Changing a name here changes the
// expected version, help and error texts of each row that uses it.
const Program DATAGEN{"datagen", DATAGEN_PATH};
const Program CONCTEST{"conctest", CONCTEST_PATH};
const Program SUITE{"conctest-suite", SUITE_PATH};
const Program REFSERVER{"refserver", REFSERVER_PATH};
const Program ISOLATION{"conctest-isolation", ISOLATION_PATH};
const Program EXPLORE{"conctest-explore", EXPLORE_PATH};
const Program STRESS{"conctest-stress", STRESS_PATH};
const Program TPCC{"tpcc", TPCC_PATH};
const Program DBCLIENT{"dbclient", DBCLIENT_PATH};
const Program CRASH{"conctest-crash", CRASH_PATH};
// Joined to the directory by literal concatenation, so EXAMPLES_DIR has to be a string literal.
// The rows about a socket being used need a real case here, because they expect the run to get as
// far as the connection.
const char* const EXAMPLE_CASE = EXAMPLES_DIR "/dirty_read.case";

// How a stream must look: exactly `text`, or (when `pattern` is set) matching it as a whole.
struct Expected {
  // Literal text or an ECMAScript regular expression, depending on the flag below. Empty text
  // without the flag demands an empty stream; it does not mean "not checked".
  std::string text;
  // False means a plain comparison, where characters such as '(' and '.' have no special meaning.
  bool pattern = false;
};
// The comparison is byte for byte, so the final newline has to be part of the text.
Expected exactly(const std::string& text) { return {text, false}; }
// The pattern must cover the stream from its first to its last character, so it has to allow for
// the final newline as well. Literal dots and brackets need escaping, as in "no\\.sock".
Expected matching(const std::string& pattern) { return {pattern, true}; }

// One row of the table and the parameter of one test. The rows are brace lists filled by position,
// so reordering or inserting a field here means changing every row.
struct CommandLine {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold only letters,
  // digits and underscores. GoogleTest stops at a duplicate or otherwise invalid name.
  const char* rule;  // the case's name
  Program program;
  // Arguments after the program path, one element each, with no shell in the row to split or quote
  // them. Only the first "{dir}" of an element is replaced; other braces pass through, so "x
  // {socket} {dir}" keeps its "{socket}".
  std::vector<std::string> args;  // "{dir}" stands for a fresh temporary directory
  // In this table 0 goes with --version and --help, 2 with a bad command line, and 1 with a run
  // that fails or with conctest's missing operands.
  int status;
  // Both streams are checked in each row, so a message that moves from standard error to standard
  // output fails twice: once for the text that is missing and once for the text that is
  // unexpected.
  Expected out;
  Expected err;
};

// Gives the whole output of --version, for example "datagen ", then PROJECT_VERSION, then a
// newline. The name is turned into a std::string first because two character pointers cannot be
// added.
std::string version(const Program& program) {
  return std::string(program.name) + " " + PROJECT_VERSION + "\n";
}
// A help text: "Usage: NAME" first, then anything.
Expected help(const Program& program) {
  // The space or newline after the name keeps a longer name from passing: "Usage: conctest-suite"
  // does not match the pattern for conctest. The tail is [\s\S]* because a dot does not match a
  // newline in this regex dialect. The name goes in unescaped, which works for letters and hyphens
  // but would not for a name with special characters.
  return matching(std::string("Usage: ") + program.name + "[ \n][\\s\\S]*");
}
// One line on standard error: "NAME: what (see NAME --help)".
Expected bad_line(const Program& program, const std::string& what) {
  // For SUITE and "no case file or directory given" this is "conctest-suite: no case file or
  // directory given (see conctest-suite --help)" and a newline. As the match is exact, a second
  // line or a full usage text on standard error fails the row.
  return exactly(std::string(program.name) + ": " + what + " (see " + program.name + " --help)\n");
}

// Supplies the rows to the test instantiation below. A new rule needs only a new row here, with no
// new test code.
const std::vector<CommandLine>& table() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. In the SuiteSocketIsUsed pattern, \1 refers back to the case name captured after
  // FAIL, so the list of failed cases must repeat that same name. Durations are matched as digits
  // because they differ from run to run.
  static const std::vector<CommandLine> rows = {
      {"DatagenVersion", DATAGEN, {"--version"}, 0, exactly(version(DATAGEN)), exactly("")},
      {"ConctestVersion", CONCTEST, {"--version"}, 0, exactly(version(CONCTEST)), exactly("")},
      {"SuiteVersion", SUITE, {"--version"}, 0, exactly(version(SUITE)), exactly("")},
      {"RefserverVersion", REFSERVER, {"--version"}, 0, exactly(version(REFSERVER)), exactly("")},
      {"IsolationVersion", ISOLATION, {"--version"}, 0, exactly(version(ISOLATION)), exactly("")},
      {"ExploreVersion", EXPLORE, {"--version"}, 0, exactly(version(EXPLORE)), exactly("")},
      {"StressVersion", STRESS, {"--version"}, 0, exactly(version(STRESS)), exactly("")},
      {"TpccVersion", TPCC, {"--version"}, 0, exactly(version(TPCC)), exactly("")},
      {"DatagenHelp", DATAGEN, {"--help"}, 0, help(DATAGEN), exactly("")},
      {"ConctestHelp", CONCTEST, {"--help"}, 0, help(CONCTEST), exactly("")},
      {"SuiteHelp", SUITE, {"--help"}, 0, help(SUITE), exactly("")},
      {"RefserverHelp", REFSERVER, {"--help"}, 0, help(REFSERVER), exactly("")},
      {"IsolationHelp", ISOLATION, {"--help"}, 0, help(ISOLATION), exactly("")},
      {"ExploreHelp", EXPLORE, {"--help"}, 0, help(EXPLORE), exactly("")},
      {"StressHelp", STRESS, {"--help"}, 0, help(STRESS), exactly("")},
      {"TpccHelp", TPCC, {"--help"}, 0, help(TPCC), exactly("")},
      {"DbclientVersion", DBCLIENT, {"--version"}, 0, exactly(version(DBCLIENT)), exactly("")},
      {"DbclientHelp", DBCLIENT, {"--help"}, 0, help(DBCLIENT), exactly("")},
      {"DbclientUnknownOption",
       DBCLIENT,
       {"-V", "a.sql"},
       2,
       exactly(""),
       bad_line(DBCLIENT, "unknown option '-V'")},
      {"DbclientWaitNeedsAValue",
       DBCLIENT,
       {"a.sql", "--wait"},
       2,
       exactly(""),
       bad_line(DBCLIENT, "option '--wait' needs a value")},
      {"DbclientSocketNeedsAValue",
       DBCLIENT,
       {"a.sql", "--socket"},
       2,
       exactly(""),
       bad_line(DBCLIENT, "option '--socket' needs a value")},
      {"DbclientNoScript",
       DBCLIENT,
       {"-p", "9000"},
       2,
       exactly(""),
       bad_line(DBCLIENT, "no script to play")},
      // An unknown option: status 2 and one line, whatever else is on the line.
      {"DatagenUnknownOption",
       DATAGEN,
       {"-V"},
       2,
       exactly(""),
       bad_line(DATAGEN, "unknown option '-V'")},
      {"ConctestUnknownOption",
       CONCTEST,
       {"-V"},
       2,
       exactly(""),
       bad_line(CONCTEST, "unknown option '-V'")},
      {"ConctestUnknownOptionWithOperands",
       CONCTEST,
       {"--verbose", "a.case", "out"},
       2,
       exactly(""),
       bad_line(CONCTEST, "unknown option '--verbose'")},
      {"SuiteUnknownOption",
       SUITE,
       {"-V", "cases"},
       2,
       exactly(""),
       bad_line(SUITE, "unknown option '-V'")},
      {"RefserverUnknownOption",
       REFSERVER,
       {"-V"},
       2,
       exactly(""),
       bad_line(REFSERVER, "unknown option '-V'")},
      {"IsolationUnknownOption",
       ISOLATION,
       {"-V"},
       2,
       exactly(""),
       bad_line(ISOLATION, "unknown option '-V'")},
      {"ExploreUnknownOption",
       EXPLORE,
       {"-V"},
       2,
       exactly(""),
       bad_line(EXPLORE, "unknown option '-V'")},
      {"StressUnknownOption",
       STRESS,
       {"-V"},
       2,
       exactly(""),
       bad_line(STRESS, "unknown option '-V'")},
      // tpcc's first operand is its command.
      {"TpccUnknownCommand",
       TPCC,
       {"-V"},
       2,
       exactly(""),
       bad_line(TPCC, "unknown command '-V': load, run, check or merge")},
      // The long option names: each is known, and without its value is a bad command line.
      {"ConctestSocketNeedsAValue",
       CONCTEST,
       {"x.case", "out", "--socket"},
       2,
       exactly(""),
       bad_line(CONCTEST, "option '--socket' needs a value")},
      {"ConctestHostNeedsAValue",
       CONCTEST,
       {"x.case", "out", "--host"},
       2,
       exactly(""),
       bad_line(CONCTEST, "option '--host' needs a value")},
      {"ConctestPortNeedsAValue",
       CONCTEST,
       {"x.case", "out", "--port"},
       2,
       exactly(""),
       bad_line(CONCTEST, "option '--port' needs a value")},
      {"ConctestWaitNeedsAValue",
       CONCTEST,
       {"x.case", "out", "--wait"},
       2,
       exactly(""),
       bad_line(CONCTEST, "option '--wait' needs a value")},
      {"SuiteSocketNeedsAValue",
       SUITE,
       {"cases", "--socket"},
       2,
       exactly(""),
       bad_line(SUITE, "option '--socket' needs a value")},
      {"SuiteHostNeedsAValue",
       SUITE,
       {"cases", "--host"},
       2,
       exactly(""),
       bad_line(SUITE, "option '--host' needs a value")},
      {"SuitePortNeedsAValue",
       SUITE,
       {"cases", "--port"},
       2,
       exactly(""),
       bad_line(SUITE, "option '--port' needs a value")},
      {"SuiteWaitNeedsAValue",
       SUITE,
       {"cases", "--wait"},
       2,
       exactly(""),
       bad_line(SUITE, "option '--wait' needs a value")},
      {"SuiteJobsNeedsAValue",
       SUITE,
       {"cases", "--jobs"},
       2,
       exactly(""),
       bad_line(SUITE, "option '--jobs' needs a value")},
      {"RefserverSocketNeedsAValue",
       REFSERVER,
       {"--socket"},
       2,
       exactly(""),
       bad_line(REFSERVER, "option '--socket' needs a value")},
      {"RefserverHostNeedsAValue",
       REFSERVER,
       {"--host"},
       2,
       exactly(""),
       bad_line(REFSERVER, "option '--host' needs a value")},
      {"RefserverPortNeedsAValue",
       REFSERVER,
       {"--port"},
       2,
       exactly(""),
       bad_line(REFSERVER, "option '--port' needs a value")},
      {"IsolationSocketNeedsAValue",
       ISOLATION,
       {"--socket"},
       2,
       exactly(""),
       bad_line(ISOLATION, "option '--socket' needs a value")},
      {"IsolationHostNeedsAValue",
       ISOLATION,
       {"--host"},
       2,
       exactly(""),
       bad_line(ISOLATION, "option '--host' needs a value")},
      {"IsolationPortNeedsAValue",
       ISOLATION,
       {"--port"},
       2,
       exactly(""),
       bad_line(ISOLATION, "option '--port' needs a value")},
      {"IsolationWaitNeedsAValue",
       ISOLATION,
       {"--wait"},
       2,
       exactly(""),
       bad_line(ISOLATION, "option '--wait' needs a value")},
      // A bad value is a bad command line too.
      {"ConctestBadWait",
       CONCTEST,
       {"--wait=x", "a.case", "out"},
       2,
       exactly(""),
       exactly("conctest: -w takes a whole number of milliseconds up to 3600000, not 'x'\n")},
      {"SuiteBadWait",
       SUITE,
       {"--wait=x", "cases"},
       2,
       exactly(""),
       bad_line(SUITE, "bad wait 'x' (milliseconds, 0 to 3600000)")},
      {"RefserverBadPort",
       REFSERVER,
       {"--port=x"},
       2,
       exactly(""),
       exactly("refserver: invalid port 'x' (expected 0 to 65535)\n")},
      {"IsolationBadWait",
       ISOLATION,
       {"--wait=x"},
       2,
       exactly(""),
       bad_line(ISOLATION, "bad wait 'x' (milliseconds, 0 to 3600000)")},
      // The long forms do what the short ones do: here, reach the socket they name.
      {"ConctestSocketIsUsed",
       CONCTEST,
       {"--socket", "{dir}/no.sock", EXAMPLE_CASE, "{dir}/out"},
       1,
       exactly(""),
       matching("[^\n]*/no\\.sock[^\n]*No such file or directory\n?")},
      {"SuiteSocketIsUsed",
       SUITE,
       {"--socket={dir}/no.sock", EXAMPLE_CASE},
       1,
       matching("FAIL (\\S+) \\([0-9]+ ms\\)\n  conctest: cannot connect to \\S+/no\\.sock: No "
                "such file or directory\nFailed cases:\n  \\1\n"
                "1 case: 0 ok, 1 failed, 0 new \\([0-9]+ ms\\)\n"),
       exactly("")},
      {"RefserverSocketIsUsed",
       REFSERVER,
       {"--socket", "{dir}"},
       1,
       exactly(""),
       matching("refserver: cannot listen on unix socket \\S+: Address already in use\n")},
      {"IsolationSocketIsUsed",
       ISOLATION,
       {"--socket={dir}/no.sock"},
       1,
       exactly(""),
       matching("conctest-isolation: G0: conctest: cannot connect to \\S+/no\\.sock: No such "
                "file or directory\n")},
      {"ConctestExtraOperand",
       CONCTEST,
       {"a.case", "out", "more"},
       2,
       exactly(""),
       bad_line(CONCTEST, "unexpected operand 'more'")},
      {"RefserverOperand",
       REFSERVER,
       {"more"},
       2,
       exactly(""),
       bad_line(REFSERVER, "unexpected operand 'more'")},
      {"IsolationOperand",
       ISOLATION,
       {"more"},
       2,
       exactly(""),
       bad_line(ISOLATION, "unexpected operand 'more'")},
      // Statuses a documented contract fixes.
      {"ConctestMissingOperands",
       CONCTEST,
       {"only.case"},
       1,
       exactly(""),
       exactly("Test_case and outfile_path needed.\n")},
      {"ConctestNoOperands",
       CONCTEST,
       {},
       1,
       exactly(""),
       exactly("Test_case and outfile_path needed.\n")},
      {"SuiteNoPath",
       SUITE,
       {"-j", "2"},
       2,
       exactly(""),
       bad_line(SUITE, "no case file or directory given")},
      // conctest-crash: --help, --version, an unknown option, --server and --seed without a value.
      {"CrashVersion", CRASH, {"--version"}, 0, exactly(version(CRASH)), exactly("")},
      {"CrashHelp", CRASH, {"--help"}, 0, help(CRASH), exactly("")},
      {"CrashUnknownOption", CRASH, {"-V"}, 2, exactly(""), bad_line(CRASH, "unknown option '-V'")},
      {"CrashServerNeedsAValue",
       CRASH,
       {"--server"},
       2,
       exactly(""),
       bad_line(CRASH, "option '--server' needs a value")},
      {"CrashSeedNeedsAValue",
       CRASH,
       {"--server", "x {socket} {dir}", "--seed"},
       2,
       exactly(""),
       bad_line(CRASH, "option '--seed' needs a value")},
  };
  return rows;
}

// Adds nothing to the GoogleTest base; it exists to tie the parameter type to the test and its
// instantiation.
class CommandLineTest : public testing::TestWithParam<CommandLine> {};

// Compares one stream in the way its expectation asks for. It uses EXPECT, so a mismatch on
// standard output does not keep standard error from being checked and shown too. The stream
// argument only labels the failure message.
void expect_stream(const std::string& actual, const Expected& expected, const char* stream) {
  if (expected.pattern) {
    // regex_match wants the whole text to match, where regex_search would accept a match anywhere
    // and let extra output through.
    EXPECT_TRUE(std::regex_match(actual, std::regex(expected.text)))
        << stream << ": '" << actual << "' does not match '" << expected.text << "'";
  } else {
    EXPECT_EQ(actual, expected.text) << stream;
  }
}

// Runs one row: fills in the directory, starts the program, waits for it, then compares the status
// and both streams.
TEST_P(CommandLineTest, ExitsWithItsStatusAndOutput) {
  const CommandLine& row = GetParam();
  // A new directory for each row gives the socket rows their errors: "{dir}/no.sock" names a file
  // that does not exist, while "{dir}" itself as a socket path is already taken, so listening on
  // it reports an address in use.
  TempDir dir;
  std::vector<std::string> argv = {row.program.path};
  // Taken by value because the text is edited below, while the row is const and belongs to the
  // shared table.
  for (std::string arg : row.args) {
    size_t at = arg.find("{dir}");
    // 5 is the length of "{dir}". In "--socket={dir}/no.sock" it is found at position 9, so the
    // option name before it and the "/no.sock" after it stay as they are.
    if (at != std::string::npos) arg.replace(at, 5, dir.path());
    argv.push_back(arg);
  }
  ChildProcess child;
  test_support::ChildOptions options;
  options.directory = dir.path();  // datagen would write below it
  // Ends the test at once if the program cannot be started, since there would be no status or
  // output to compare.
  ASSERT_TRUE(child.start(argv, options));
  // The status is a soft check so that a wrong one still leaves the streams to be reported, which
  // usually tells why. The streams are looked at only after the program has ended.
  EXPECT_EQ(child.wait(), row.status);
  expect_stream(child.standard_output(), row.out, "standard output");
  expect_stream(child.standard_error(), row.err, "standard error");
}

// With the prefix given here the first row runs as
// "Programs/CommandLineTest.ExitsWithItsStatusAndOutput/DatagenVersion", so a single rule can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<CommandLine>& info) {
                           // Without this function GoogleTest would number the rows, and a name
                           // would shift whenever a row is inserted before it.
                           return std::string(info.param.rule);
                         });

// The usage lines name their values in one style: upper case, never "socket_path".
TEST(CommandLineStyleTest, UsageLinesNameValuesInUpperCase) {
  // Finds an option followed by a space or '=' and then a lower-case letter: "-s socket_path" and
  // "--wait=ms" match, "--wait=MS" does not. Two options in a row, as in "--judge --server", do
  // not match either, because a hyphen follows the space. A lower-case operand straight after an
  // option does match.
  const std::regex lower_placeholder("-[a-z-]+[ =][a-z]");
  // A program's usage lines are checked only if it stands in this list.
  for (const Program& program : {DATAGEN, CONCTEST, SUITE, REFSERVER, ISOLATION, EXPLORE, TPCC}) {
    // Adds the program's name to each failure inside the loop body, which would otherwise look the
    // same for each program.
    SCOPED_TRACE(program.name);
    ChildProcess child;
    // A failed ASSERT leaves the whole test, so the programs after this one in the list are then
    // not checked.
    ASSERT_TRUE(child.start({program.path, "--help"}));
    ASSERT_EQ(child.wait(), 0);
    std::string text = child.standard_output();
    // Cuts the text at each newline: start is where the current line begins, end is its newline.
    // Text after the last newline is not looked at.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string line = text.substr(start, end - start);
      // Stops at the first line that neither begins with "Usage: " nor is indented by three
      // spaces, an empty line included. So only the usage block at the top is held to the rule,
      // and descriptions below it may have lower-case words after an option. Calling rfind with
      // position 0 tests for a prefix.
      if (line.rfind("Usage: ", 0) != 0 && line.rfind("   ", 0) != 0) break;
      EXPECT_FALSE(std::regex_search(line, lower_placeholder)) << line;
    }
    // Looks through the whole help text, not only the block above, for the lower-case spelling.
    EXPECT_EQ(text.find("usage:"), std::string::npos);
  }
}

}  // namespace

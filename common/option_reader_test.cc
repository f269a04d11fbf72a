// The one form of every program's command line, read option by option.

#include "common/option_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace common {

namespace {

// Each entry is a letter, a long name and whether the option takes a value; the letter 0 stands
// for an option with no short form. "record" and "verbose" take none, which lets the cases below
// check that "--record=yes" and "-vv" are refused.
constexpr OptionSpec SPECS[] = {{'s', "socket", true},
                                {'j', "jobs", true},
                                {0, "server", true},
                                {0, "record", false},
                                {'v', "verbose", false}};

// Every option and operand of args as "name=value" / "operand:value", or the error that ended it.
std::string read_all(const std::vector<std::string>& args, bool double_dash = true) {
  // The loop ends in the same way at the end of args and at an error, so status() is asked only
  // after next() has returned false.
  OptionReader reader(args, SPECS, double_dash);
  ReadOption option;
  std::string text;
  while (reader.next(option)) {
    if (option.kind == ReadOption::OPERAND) {
      text += "operand:" + option.value + " ";
    } else {
      // The name is the long one even when the letter was given, so "-s /x" reads as "socket=/x".
      // An option without a value and one with an empty value look alike here: "-v" gives
      // "verbose=" and "--jobs=" gives "jobs=".
      text += option.name + "=" + option.value + " ";
    }
  }
  // What was read before a failure stays in front of it: {"d", "-j"} gives "operand:d error:option
  // '-j' needs a value".
  return reader.status().ok() ? text : text + "error:" + reader.status().message();
}

// With double_dash true the first "--" is dropped and everything after it is an operand, a second
// "--" included. With false, "--" is itself an operand, as a lone "-" is. Long names must be
// whole: "--sock" does not stand for "--socket".
TEST(OptionReaderTest, ReadsEveryFormInOrder) {
  struct Case {
    std::vector<std::string> args;
    bool double_dash;
    const char* read;
  };
  for (const Case& c : std::vector<Case>{
           {{}, true, ""},
           {{"-s", "/x", "d"}, true, "socket=/x operand:d "},
           {{"-s/x", "-j4", "--jobs", "5", "--server=a {socket}"},
            true,
            "socket=/x jobs=4 jobs=5 server=a {socket} "},
           {{"--jobs=", "-v", "--verbose", "--record"}, true, "jobs= verbose= verbose= record= "},
           {{"d", "--", "-s", "--"}, true, "operand:d operand:-s operand:-- "},
           {{"--", "-"}, false, "operand:-- operand:- "},
           {{"-x"}, true, "error:unknown option '-x'"},
           {{"--sock", "p"}, true, "error:unknown option '--sock'"},
           {{"--record=yes"}, true, "error:unknown option '--record=yes'"},
           {{"-vv"}, true, "error:unknown option '-vv'"},
           {{"d", "-j"}, true, "operand:d error:option '-j' needs a value"},
           {{"--server"}, true, "error:option '--server' needs a value"}}) {
    EXPECT_EQ(read_all(c.args, c.double_dash), c.read) << ::testing::PrintToString(c.args);
  }
}

// Both bounds belong to the range, as 0 and 10 pass for 0 to 10. Leading zeros are allowed and do
// not mean octal: "0010" is 10.
TEST(OptionReaderTest, DecimalsAreDigitsOnlyWithinTheirRange) {
  EXPECT_EQ(parse_decimal("0", 0, 10), 0u);
  EXPECT_EQ(parse_decimal("0010", 0, 10), 10u);
  EXPECT_EQ(parse_decimal("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  // "11" has good digits and fails on the range alone; the empty text, signs, a space and a
  // trailing letter fail on their form.
  for (const char* bad : {"", "-1", "+1", "1x", " 1", "11", "18446744073709551616"}) {
    EXPECT_EQ(parse_decimal(bad, 0, 10), std::nullopt) << bad;
  }
  // This is 2^64, one more than UINT64_MAX. The range admits every 64-bit value, so the overflow
  // itself must be noticed: wrapped round, the number would be 0 and pass.
  EXPECT_EQ(parse_decimal("18446744073709551616", 0, UINT64_MAX), std::nullopt);
}

// 0 and 65536 are the nearest values outside the port range, and 101 is the nearest above a limit
// of 100. The message for a wait quotes the limit the caller passed.
TEST(OptionReaderTest, PortsAndWaitsSayWhatTheyTake) {
  int port = 0;
  EXPECT_TRUE(read_port("5432", port).ok());
  EXPECT_EQ(port, 5432);
  EXPECT_EQ(read_port("0", port).message(), "bad port '0' (1 to 65535)");
  EXPECT_EQ(read_port("65536", port).message(), "bad port '65536' (1 to 65535)");
  // Starts outside the accepted range, so that the 0 expected below can only come from the call.
  int64_t wait_ms = -1;
  EXPECT_TRUE(read_wait_ms("0", 100, wait_ms).ok());
  EXPECT_EQ(wait_ms, 0);
  EXPECT_EQ(read_wait_ms("101", 100, wait_ms).message(), "bad wait '101' (milliseconds, 0 to 100)");
  EXPECT_EQ(read_wait_ms("soon", 100, wait_ms).message(),
            "bad wait 'soon' (milliseconds, 0 to 100)");
}

// A host and a port together count as one way to the server, so -p alone already clashes with -s.
// "jobs" takes no part in the choice and may stand beside --server.
TEST(OptionReaderTest, OneWayToTheServer) {
  constexpr OptionSpec SERVER_SPECS[] = {{'s', "socket", true},
                                         {'h', "host", true},
                                         {'p', "port", true},
                                         {0, "server", true},
                                         {'j', "jobs", true}};
  struct Case {
    std::vector<std::string> args;
    const char* error;  // "" when the choice is good
  };
  for (const Case& c :
       std::vector<Case>{{{}, ""},
                         {{"-s", "/x"}, ""},
                         {{"-h", "db", "--port=1"}, ""},
                         {{"--server", "sh {socket}", "-j", "2"}, ""},
                         {{"-s", "/x", "-p", "1"}, "-s, -h/-p and --server exclude one another"},
                         {{"--host", "db", "--server", "sh {socket}"},
                          "-s, -h/-p and --server exclude one another"},
                         {{"--server", "sh"}, "the --server command must hold {socket}"},
                         {{"--socket="}, "empty socket path"}}) {
    OptionReader reader(c.args, SERVER_SPECS, false);
    ReadOption option;
    // An option that was not given reads as "" from this map, just like "--socket=". The empty
    // command line is good and "--socket=" is an error, so check_server_choice needs the reader to
    // tell the two apart.
    std::map<std::string, std::string> values;
    while (reader.next(option)) values[option.name] = option.value;
    // The choice is checked only on a command line that was read to its end; a reading error would
    // otherwise show up as a puzzling mismatch below.
    ASSERT_TRUE(reader.status().ok()) << reader.status().message();
    EXPECT_EQ(check_server_choice(reader, values["socket"], values["server"]).message(), c.error)
        << ::testing::PrintToString(c.args);
  }
}

// given() is asked by long name, even for an option written as "-s", and an operand such as "d"
// does not count as an option.
TEST(OptionReaderTest, GivenNamesTheOptionsRead) {
  std::vector<std::string> args = {"-s", "/x", "--record", "d"};
  OptionReader reader(args, SPECS, true);
  ReadOption option;
  // The body is empty because only the reader's own record of what it has read matters here.
  while (reader.next(option)) {
  }
  EXPECT_TRUE(reader.given("socket"));
  EXPECT_TRUE(reader.given("record"));
  EXPECT_FALSE(reader.given("jobs"));
  EXPECT_FALSE(reader.given("d"));
}

// Reading stops at the first thing that decides the outcome. After --help the second "-j 3" is not
// stored, and after --version the operand "x" is not reported as unexpected. A failure leaves the
// request at RUN, so a caller must look at the status before it acts on the request.
TEST(OptionReaderTest, OptionsOnlyStoresEachOptionAndStopsAtHelpAnOperandOrAFailure) {
  constexpr OptionSpec ONLY[] = {
      {'j', "jobs", true}, {0, "record", false}, {0, "help", false}, {0, "version", false}};
  struct Case {
    std::vector<std::string> args;
    CommandLineRequest request;
    std::string stored;  // the options store was given, as "name=value "
    std::string error;
  };
  const Case cases[] = {
      {{"-j", "2", "--record"}, CommandLineRequest::RUN, "jobs=2 record= ", ""},
      {{"-j", "2", "--help", "-j", "3"}, CommandLineRequest::HELP, "jobs=2 ", ""},
      {{"--version", "x"}, CommandLineRequest::VERSION, "", ""},
      {{"-j", "2", "x"},
       CommandLineRequest::RUN,
       "jobs=2 ",
       "unexpected argument 'x'; prog takes options only"},
      {{"--jobs", "0", "--record"}, CommandLineRequest::RUN, "jobs=0 ", "bad --jobs '0'"},
      {{"--nope"}, CommandLineRequest::RUN, "", "unknown option '--nope'"},
  };
  for (const Case& c : cases) {
    OptionReader reader(c.args, ONLY, false);
    std::string stored;
    // Starts as HELP so that the cases expecting RUN show that the call sets the request itself.
    CommandLineRequest request = CommandLineRequest::HELP;
    Status read = read_options_only(
        reader, "prog",
        [&](const ReadOption& option) {
          // The option is noted before its value is judged, which is why the refused "--jobs 0"
          // still appears as "jobs=0 " while the --record after it does not.
          stored += option.name + "=" + option.value + " ";
          return option.value == "0" ? Status::failure("bad --jobs '0'") : Status();
        },
        request);
    EXPECT_EQ(read.message(), c.error) << ::testing::PrintToString(c.args);
    EXPECT_EQ(request, c.request) << ::testing::PrintToString(c.args);
    EXPECT_EQ(stored, c.stored) << ::testing::PrintToString(c.args);
  }
}

}  // namespace

}  // namespace common

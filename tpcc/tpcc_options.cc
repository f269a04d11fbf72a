/*
 * Turns argv into a filled TpccOptions or a one-line refusal, without printing or exiting.
 * parse_tpcc_options reads the command word first, because it decides which option table the
 * reader accepts. Each option then goes to store_option, which deals with flags and operands
 * itself and hands values to store_common and, if that does not know the name, to the load's or
 * the run's function. finish comes last, since its checks and defaults need the complete set of
 * options, whatever their order. The first refusal ends the parse, and the options object may then
 * be partly filled.
 */
#include "tpcc/tpcc_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/option_reader.h"

namespace tpcc {

// The defaults and ranges in this text are typed out, not built from the constants, so a change to
// DEFAULT_WAREHOUSES, LOAD_REPLY_TIMEOUT_MS or a limit has to be repeated here. The extern
// declaration in the header gives this const pointer external linkage.
const char* const TPCC_USAGE =
    "Usage: tpcc load  [COMMON] [--data DIR] [--schema FILE] [--batch ROWS] [-j N]\n"
    "                  [--load-statement 'TEMPLATE'] [--max-statement-bytes N]\n"
    "                  [--schema-only | --part K/N]\n"
    "       tpcc run   [COMMON] [--terminals T] [--duration S] [--warmup S] [--mix A,B,C,D,E]\n"
    "                  [--think] [--seed S] [--progress S] [--json FILE] [--report FILE.html]\n"
    "                  [--check] [--begin STATEMENT] [--part K/N]\n"
    "       tpcc check [COMMON]\n"
    "       tpcc merge FILE.json... --json FILE [--report FILE.html]\n"
    "       tpcc --help | --version\n"
    "Loads datagen's nine TPC-C tables into the server, runs the five TPC-C transactions against\n"
    "it, and checks the consistency conditions of what a run left behind.\n"
    "\n"
    "Common options:\n"
    "  -s PATH, --socket PATH  connect to this Unix-domain socket; -h and -p are then unused\n"
    "  -h HOST, --host HOST    TCP host name or dotted IPv4 address (default 127.0.0.1)\n"
    "  -p PORT, --port PORT    TCP port (default 8765)\n"
    "  --warehouses N          warehouses 1..N, 1 to 100000 (load: default 50; run, check:\n"
    "                          default every warehouse the server holds, 1 to the highest)\n"
    "  --sql standard|basic    the SQL the run and the check send (default standard)\n"
    "  --error-prefix TEXT     a reply starting with TEXT is an error reply; repeatable (default\n"
    "                          ERROR and ABORTED)\n"
    "  --reply-format refserver|plain   how query replies are read (default refserver)\n"
    "  --separator TEXT        the field separator of --reply-format plain (default |)\n"
    "  --reply-timeout S       the longest wait for a reply, in seconds (default 30, for load\n"
    "                          600; 0: no limit); a server that does not answer in time ends\n"
    "                          the command\n"
    "\n"
    "load:\n"
    "  --data DIR              the nine files (default ../src/test/performance_test/table_data/)\n"
    "  --schema FILE           the tables' DDL from FILE, statements ended by ';'\n"
    "  --batch ROWS            rows per insert statement (default 2000)\n"
    "  -j N, --jobs N          N connections at once (default 1)\n"
    "  --load-statement 'TEMPLATE'   one statement per table instead of inserts, with {table}\n"
    "                          and {path} (the file's absolute path) replaced\n"
    "  --max-statement-bytes N the longest statement the server takes (default 1048576)\n"
    "  --schema-only           create the tables, the index and the record tables only\n"
    "  --part K/N              load the rows of the K-th of N equal ranges of the warehouses\n"
    "                          (the items with part 1) into tables that exist\n"
    "\n"
    "run:\n"
    "  --terminals T           terminals, one connection each (default 10 per warehouse)\n"
    "  --duration S            seconds measured (default 60)\n"
    "  --warmup S              seconds run before the measured period (default 0)\n"
    "  --mix A,B,C,D,E         percentages of New-Order, Payment, Order-Status, Delivery and\n"
    "                          Stock-Level, adding up to 100, dealt as a deck of 100 cards\n"
    "                          (default TPC-C's deck of 23: 10,10,1,1,1)\n"
    "  --think                 TPC-C's keying and think times (default: back to back)\n"
    "  --begin STATEMENT       the statement that starts every transaction (default begin),\n"
    "                          e.g. 'begin isolation level serializable'\n"
    "  --seed S                the seed of the inputs (default 1)\n"
    "  --progress S            a progress line every S seconds (default 10)\n"
    "  --json FILE             write the figures as JSON\n"
    "  --report FILE.html      write an HTML report with SVG charts\n"
    "  --check                 run the check after the run\n"
    "  --part K/N              home warehouses of the K-th of N equal ranges only (remote\n"
    "                          warehouses drawn from all); the JSON holds the part\n"
    "\n"
    "merge:\n"
    "  the runs' JSON files (of the parts of one run, or of drivers run side by side) into\n"
    "  one: counts and tpmC summed, latencies from the merged histograms, the intervals\n"
    "  aligned by wall-clock time; refused for runs of other warehouses, seeds or versions\n"
    "\n"
    "Exit status: 0 on success; 1 when the load, the run or the check fails (a check that finds\n"
    "a condition FAILED included); 2 for a bad command line.\n";

namespace {

// Accepts text only if strtod consumes all of it: "5s" stops at the s and is refused, and so is an
// empty text, where end stays at the start. A NaN fails both comparisons and is refused too. value
// is written even on failure, so callers use it only after true.
bool parse_number(const char* text, double low, double high, double& value) {
  // strtod sets errno on a range error but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// The whole-number twin of parse_number. Base 10 is fixed, so "010" is 10 and "0x10" stops at the
// x and is refused. A number too large for long long comes back clamped, and errno is what reveals
// it.
bool parse_int(const char* text, long long low, long long high, long long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// Reads "K/N" with 1 <= K <= N <= MAX_WAREHOUSES.
bool parse_part(const std::string& text, int& part, int& parts) {
  // The split is at the first slash: "3/4" gives 3 and 4, while "1/2/3" leaves "2/3" for the
  // second number, which parse_int refuses. part and parts are written only once both numbers
  // hold.
  size_t slash = text.find('/');
  long long k = 0, n = 0;
  if (slash == std::string::npos ||
      !parse_int(text.substr(0, slash).c_str(), 1, MAX_WAREHOUSES, k) ||
      !parse_int(text.substr(slash + 1).c_str(), 1, MAX_WAREHOUSES, n) || k > n) {
    return false;
  }
  part = static_cast<int>(k);
  parts = static_cast<int>(n);
  return true;
}

// Reads exactly TX_TYPES whole numbers, in the order of the transaction types. mix is filled as
// the numbers are read, so after a refusal it may hold some of the new values.
bool parse_mix(const std::string& text, int (&mix)[TX_TYPES]) {
  size_t start = 0;
  int sum = 0;
  for (int i = 0; i < TX_TYPES; ++i) {
    size_t comma = text.find(',', start);
    // A comma must follow each number but the last. "45,43,4,4" runs out of commas at the fourth
    // number and a sixth number leaves a comma after the fifth; both are refused here.
    if ((comma == std::string::npos) != (i == TX_TYPES - 1)) return false;
    std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long value;
    if (!parse_int(part.c_str(), 0, 100, value)) return false;
    mix[i] = static_cast<int>(value);
    sum += mix[i];
    // After the last number comma is npos and this wraps to 0, which does no harm because the loop
    // ends.
    start = comma + 1;
  }
  // 45,43,4,4,5 adds up to 101 and is refused. The default deck of 23 cards does not come through
  // here, so it is not held to 100.
  return sum == 100;
}

// Every option of a command: the common ones, then the load's or the run's own. "wait" is read
// only to be refused with a pointer to --think.
constexpr common::OptionSpec COMMON_OPTIONS[] = {
    {0, "help", false},         {'s', "socket", true},     {'h', "host", true},
    {'p', "port", true},        {0, "warehouses", true},   {0, "sql", true},
    {0, "error-prefix", true},  {0, "reply-format", true}, {0, "separator", true},
    {0, "reply-timeout", true}, {'w', "wait", false},
};
// The last field tells whether the option takes a value. An option with a value also needs a
// branch in store_load or store_common: a name that neither knows would be accepted and dropped
// without a word.
constexpr common::OptionSpec LOAD_OPTIONS[] = {
    {0, "data", true},         {0, "schema", true},         {0, "batch", true},
    {'j', "jobs", true},       {0, "load-statement", true}, {0, "max-statement-bytes", true},
    {0, "schema-only", false}, {0, "part", true},
};
// The same holds here with store_run and store_common, while the flags think and check are set in
// store_option.
constexpr common::OptionSpec RUN_OPTIONS[] = {
    {0, "terminals", true}, {0, "duration", true}, {0, "warmup", true}, {0, "mix", true},
    {0, "seed", true},      {0, "json", true},     {0, "report", true}, {0, "progress", true},
    {0, "begin", true},     {0, "think", false},   {0, "check", false}, {0, "part", true},
};

// This list alone decides which options belong to a command. check gets the common ones only, so
// "check --part 1/2" is refused by the reader as unknown and the store functions need not look at
// the command again.
std::vector<common::OptionSpec> options_of(Command command) {
  std::vector<common::OptionSpec> specs(std::begin(COMMON_OPTIONS), std::end(COMMON_OPTIONS));
  if (command == Command::LOAD)
    specs.insert(specs.end(), std::begin(LOAD_OPTIONS), std::end(LOAD_OPTIONS));
  if (command == Command::RUN)
    specs.insert(specs.end(), std::begin(RUN_OPTIONS), std::end(RUN_OPTIONS));
  return specs;
}

// The option as the command line spelled it, without a value given in the same argument
// ("--jobs=2" and "-j2" are "--jobs" and "-j").
std::string spelled(const common::ReadOption& read) {
  // Without an '=' find returns npos and substr keeps the whole argument.
  if (read.arg.rfind("--", 0) == 0) return read.arg.substr(0, read.arg.find('='));
  return read.arg.substr(0, 2);
}

// What a value of the option spelled `option` is refused with.
common::Status bad(const std::string& option, const std::string& what, const std::string& text) {
  // what has to read on after "takes", as in "-j takes a number from 1 to 256, not '0'".
  return common::Status::failure("tpcc: " + option + " takes " + what + ", not '" + text + "'");
}

// What parsing keeps beside the options themselves.
struct ParseState {
  // Set by the first --error-prefix, which replaces the default prefixes; the later ones add to
  // it.
  bool prefixes_given = false;
  // A flag is needed because the value cannot tell: "load --reply-timeout 30" equals the general
  // default of 30000 ms and still must not be raised to the load's 600000.
  bool timeout_given = false;
};

// Stores a value of an option every command takes; false in *handled when name is none of them.
common::Status store_common(const std::string& name, const std::string& option,
                            const std::string& text, ParseState& state, TpccOptions& o,
                            bool& handled) {
  // Set before the value is looked at, so a refused value also counts as handled; only the final
  // else takes it back.
  handled = true;
  long long n = 0;
  double x = 0;
  if (name == "socket") {
    o.address.unix_socket_path = text;
  } else if (name == "host") {
    o.address.host = text;
  } else if (name == "port") {
    if (!parse_int(text.c_str(), 0, 65535, n)) return bad(option, "a port number", text);
    o.address.port = static_cast<int>(n);
  } else if (name == "warehouses") {
    // The message below spells out MAX_WAREHOUSES and has to change with it.
    if (!parse_int(text.c_str(), 1, MAX_WAREHOUSES, n)) {
      return bad(option, "a number from 1 to 100000", text);
    }
    o.warehouses = static_cast<int>(n);
  } else if (name == "sql") {
    if (text != "standard" && text != "basic") return bad(option, "standard or basic", text);
    // Only the two words get this far, so whatever is not basic is standard.
    o.mode = text == "basic" ? SqlMode::BASIC : SqlMode::STANDARD;
  } else if (name == "error-prefix") {
    if (text.empty()) return bad(option, "a text that is not empty", text);
    // The defaults go only when the first prefix is given: "--error-prefix E: --error-prefix FAIL"
    // leaves E: and FAIL, without ERROR and ABORTED.
    if (!state.prefixes_given) o.rules.error_prefixes.clear();
    state.prefixes_given = true;
    o.rules.error_prefixes.push_back(text);
  } else if (name == "reply-format") {
    if (text != "refserver" && text != "plain") return bad(option, "refserver or plain", text);
    o.plain_replies = text == "plain";
  } else if (name == "separator") {
    if (text.empty()) return bad(option, "a text that is not empty", text);
    o.separator = text;
  } else if (name == "reply-timeout") {
    if (!parse_number(text.c_str(), 0, 1e6, x)) return bad(option, "a number of seconds", text);
    // Seconds become whole milliseconds, 2.5 giving 2500. 0 means no limit and is stored as -1. A
    // tiny positive value such as 0.0001 rounds to 0 ms and is lifted to 1, so that it stays a
    // limit.
    o.rules.reply_timeout_ms = x == 0 ? -1 : std::max<int64_t>(1, std::llround(x * 1000));
    state.timeout_given = true;
  } else if (name == "part") {
    // Shared by load and run, the two commands whose tables list part.
    if (!parse_part(text, o.part, o.parts)) return bad(option, "K/N with 1 <= K <= N", text);
  } else {
    handled = false;
  }
  return common::Status();
}

// Stores a value of an option of the load.
common::Status store_load(const std::string& name, const std::string& option,
                          const std::string& text, TpccOptions& o) {
  long long n = 0;
  if (name == "data") {
    o.data_dir = text;
  } else if (name == "schema") {
    o.schema_file = text;
  } else if (name == "batch") {
    if (!parse_int(text.c_str(), 1, 1000000, n)) {
      return bad(option, "a number of rows from 1 to 1000000", text);
    }
    o.batch_rows = static_cast<int>(n);
  } else if (name == "jobs") {
    if (!parse_int(text.c_str(), 1, 256, n)) return bad(option, "a number from 1 to 256", text);
    o.jobs = static_cast<int>(n);
  } else if (name == "load-statement") {
    // One of the two placeholders is enough; a text with neither would be the same statement for
    // each table.
    if (text.find("{table}") == std::string::npos && text.find("{path}") == std::string::npos) {
      return bad(option, "a statement with {table} or {path}", text);
    }
    o.load_statement = text;
  } else if (name == "max-statement-bytes") {
    // The upper bound is 2 to the power of 40, far beyond the range of a 32-bit int, hence the
    // long long and the size_t field.
    if (!parse_int(text.c_str(), 256, 1LL << 40, n)) {
      return bad(option, "a number of bytes of at least 256", text);
    }
    o.max_statement_bytes = static_cast<size_t>(n);
  }
  return common::Status();
}

// Stores a value of an option of the run.
common::Status store_run(const std::string& name, const std::string& option,
                         const std::string& text, TpccOptions& o) {
  long long n = 0;
  double x = 0;
  // Shared by --duration and --progress, which must not be 0; --warmup may be, meaning no warm-up.
  const char* AT_LEAST = "a number of seconds of at least 0.1";
  if (name == "terminals") {
    // MAX_TERMINALS is spelled out in the message below.
    if (!parse_int(text.c_str(), 1, MAX_TERMINALS, n)) {
      return bad(option, "a number from 1 to 1000", text);
    }
    o.run.terminals = static_cast<int>(n);
  } else if (name == "duration") {
    if (!parse_number(text.c_str(), 0.1, 1e7, x)) return bad(option, AT_LEAST, text);
    o.run.duration_s = x;
  } else if (name == "warmup") {
    if (!parse_number(text.c_str(), 0, 1e7, x)) return bad(option, "a number of seconds", text);
    o.run.warmup_s = x;
  } else if (name == "progress") {
    if (!parse_number(text.c_str(), 0.1, 1e7, x)) return bad(option, AT_LEAST, text);
    o.run.progress_s = x;
  } else if (name == "mix") {
    if (!parse_mix(text, o.run.mix)) {
      return bad(option, "five whole percentages adding up to 100", text);
    }
  } else if (name == "seed") {
    // The range starts at 0 and ends within long long, so the cast to uint64_t keeps the value.
    if (!parse_int(text.c_str(), 0, 1LL << 62, n)) return bad(option, "a whole number", text);
    o.run.seed = static_cast<uint64_t>(n);
  } else if (name == "begin") {
    if (text.empty()) return bad(option, "a statement", text);
    o.run.begin = text;
  } else if (name == "json") {
    o.json_file = text;
  } else if (name == "report") {
    o.report_file = text;
  }
  return common::Status();
}

// Stores one option read from the command line of command.
common::Status store_option(const common::ReadOption& read, const std::string& command,
                            ParseState& state, TpccOptions& o) {
  // Taken for operands as well, where it goes unused; substr copes with an argument shorter than
  // two characters.
  const std::string option = spelled(read);
  if (read.name == "wait") {
    return common::Status::failure("tpcc: " + option +
                                   " is no option of tpcc: keying and think times are --think "
                                   "(see tpcc --help)");
  }
  // A value that belongs to an option does not come this way, even with a leading dash: in
  // "--reply-timeout -1" the -1 reaches parse_number, which refuses it as below 0.
  if (read.kind == common::ReadOption::OPERAND) {
    // "-" and "--" are options that tpcc does not know, not operands.
    if (!read.value.empty() && read.value[0] == '-') {
      return common::Status::failure("tpcc: unknown option '" + read.value + "' for tpcc " +
                                     command + " (see tpcc --help)");
    }
    return common::Status::failure("tpcc: unexpected operand '" + read.value + "' for tpcc " +
                                   command + ": it takes options only (see tpcc --help)");
  }
  // The flags carry no value and are done here. No check of the command is needed, as the reader
  // accepts each of them only for the command that lists it.
  if (read.name == "think") {
    o.run.wait = true;
  } else if (read.name == "check") {
    o.check_after_run = true;
  } else if (read.name == "schema-only") {
    o.schema_only = true;
  } else {
    bool handled = false;
    common::Status stored = store_common(read.name, option, read.value, state, o, handled);
    // Returns for a stored common value and for a refused one alike; only a name store_common does
    // not know goes on.
    if (!stored.ok() || handled) return stored;
    if (o.command == Command::LOAD) return store_load(read.name, option, read.value, o);
    // Only run gets here: check has just the common options, and those are all dealt with above
    // or, for help, in the parse loop.
    return store_run(read.name, option, read.value, o);
  }
  return common::Status();
}

// The reader's refusal in tpcc's words: an option unknown to command, or one without its value.
common::Status reader_refusal(const common::Status& refused, const std::string& command) {
  const std::string& text = refused.message();
  // The first and the last quote are taken, so an argument that contains quotes itself stays
  // whole. In a message without quotes both positions are npos, the arithmetic wraps, and the
  // entire text is kept.
  size_t open = text.find('\'');
  size_t close = text.rfind('\'');
  std::string arg = text.substr(open + 1, close - open - 1);
  if (text.rfind("unknown option", 0) == 0) {
    return common::Status::failure("tpcc: unknown option '" + arg + "' for tpcc " + command +
                                   " (see tpcc --help)");
  }
  return common::Status::failure("tpcc: " + arg + " needs a value");
}

// Reads the command word into o.command.
common::Status read_command(const std::string& command, TpccOptions& o) {
  // Help and version are long words only at this place: "tpcc -h" is an unknown command, since -h
  // means the host.
  if (command == "--help") {
    o.command = Command::HELP;
  } else if (command == "--version") {
    o.command = Command::VERSION;
  } else if (command == "load") {
    o.command = Command::LOAD;
  } else if (command == "run") {
    o.command = Command::RUN;
  } else if (command == "check") {
    o.command = Command::CHECK;
  } else {
    return common::Status::failure("tpcc: unknown command '" + command +
                                   "': load, run, check or merge (see tpcc --help)");
  }
  return common::Status();
}

// The checks across options once all are read, and the values that follow from them.
common::Status finish(const ParseState& state, TpccOptions& o) {
  // parse_part gives parts of at least 1, so above 0 means that --part was given.
  if (o.schema_only && o.parts > 0) {
    return common::Status::failure("tpcc: --schema-only and --part exclude one another");
  }
  // The load's warehouses are known here; a run's or a check's not given are all the server
  // holds (resolve_warehouses).
  if (o.command == Command::LOAD && o.warehouses == WAREHOUSES_NOT_GIVEN) {
    // Has to come before the comparison with parts below: "load --part 1/51" is refused against
    // the default of 50 warehouses.
    o.warehouses = DEFAULT_WAREHOUSES;
  }
  // With more parts than warehouses some part would have none. A run without --warehouses skips
  // this test, because its number is not known yet.
  if (o.warehouses != WAREHOUSES_NOT_GIVEN && o.parts > o.warehouses) {
    return common::Status::failure("tpcc: --part " + std::to_string(o.part) + "/" +
                                   std::to_string(o.parts) + " has more parts than the " +
                                   std::to_string(o.warehouses) + " warehouses");
  }
  // One bulk statement of the load may load a whole table, and the index is built over one.
  if (o.command == Command::LOAD && !state.timeout_given) {
    o.rules.reply_timeout_ms = LOAD_REPLY_TIMEOUT_MS;
  }
  // The run has its own copies of these values. They are taken once all options are read, so
  // --part or --port may stand anywhere on the command line; a later change to o does not reach
  // o.run.
  o.run.address = o.address;
  o.run.part = o.part;
  o.run.parts = o.parts;
  o.run.mode = o.mode;
  return common::Status();
}

}  // namespace

// o is not reset, so the caller passes a fresh object; flags and prefixes of an earlier parse
// would stay in a reused one.
common::Status parse_tpcc_options(int argc, const char* const* argv, TpccOptions& o) {
  if (argc < 2) {
    return common::Status::failure(
        "tpcc: a command is needed: load, run, check or merge (see tpcc --help)");
  }
  const std::string command = argv[1];
  common::Status known = read_command(command, o);
  // Nothing after --help or --version is read, so no later argument can be refused.
  if (!known.ok() || o.command == Command::HELP || o.command == Command::VERSION) return known;
  const std::vector<std::string> args(argv + 2, argv + argc);
  const std::vector<common::OptionSpec> specs = options_of(o.command);
  common::OptionReader reader(args, specs, false);
  common::ReadOption read;
  ParseState state;
  while (reader.next(read)) {
    // Help asked for after a command replaces that command and skips finish, so "load
    // --schema-only --part 1/2 --help" is not refused. An option refused earlier on the line still
    // wins.
    if (read.kind == common::ReadOption::OPTION && read.name == "help") {
      o.command = Command::HELP;
      return common::Status();
    }
    common::Status stored = store_option(read, command, state, o);
    if (!stored.ok()) return stored;
  }
  // next returns false both at the end and when the reader refuses an argument; only the status
  // tells the two apart.
  if (!reader.status().ok()) return reader_refusal(reader.status(), command);
  return finish(state, o);
}

}  // namespace tpcc

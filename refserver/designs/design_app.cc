/*
 * Turns the command line into a running server: it reads the options, looks the design up, opens
 * the listening socket and hands the server a factory that ties every new session to one shared
 * engine. Command-line mistakes end the run with status 2 before the stop signal is installed or a
 * socket opened; failures after that point end it with status 1. The call returns when the
 * server's loop does.
 */
#include "refserver/designs/design_app.h"

#include <cstdio>
#include <memory>

#include "common/option_reader.h"
#include "refserver/designs/design_engine.h"
#include "refserver/designs/design_session.h"
#include "refserver/loop/listener.h"
#include "refserver/loop/server.h"
#include "refserver/loop/stop_signal.h"

namespace designs {

namespace {

constexpr const char* PROGRAM = "designserver";

std::string help_text() {
  return "Usage: designserver --design NAME [-s SOCKET_PATH | -h HOST -p PORT]\n"
         "       designserver --help | --version\n"
         "A test server of the statement protocol over a toy in-memory engine of one isolation\n"
         "design, for the tests of the programs that classify isolation. It reads only the SQL\n"
         "of the anomaly catalogue and of conctest-explore; replies as refserver's.\n"
         "  --design NAME         " +
         design_names() +
         "\n"
         "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
         "                        listen on this Unix-domain socket (it must not exist yet)\n"
         "  -h HOST, --host HOST  otherwise listen on TCP at this host (default 127.0.0.1)\n"
         "  -p PORT, --port PORT  and this port (default 8765)\n"
         "  --help                print this help and exit\n"
         "  --version             print the version and exit\n"
         "`show session` answers the session's number, `show blocked N` t when session N waits\n"
         "for a lock: conctest's --session-id 'show session' --blocked 'show blocked {id}'.\n"
         "It serves until SIGINT, SIGTERM or SIGHUP.\n"
         "\n"
         "Exit status: 0 after a stop by SIGINT or SIGTERM; 1 when it cannot start; 2 bad command\n"
         "line.\n";
}

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

}  // namespace

int run_design_server(const std::vector<std::string>& args) {
  // A 0 in the first place means that the option has no short letter; -h belongs to --host, so
  // --help has none.
  static const common::OptionSpec SPECS[] = {{0, "design", true}, {'s', "socket", true},
                                             {'h', "host", true}, {'p', "port", true},
                                             {0, "help", false},  {0, "version", false}};
  common::OptionReader reader(args, SPECS, false);
  common::ReadOption option;
  std::string socket_path, host = "127.0.0.1", design_name;
  int port = 8765;
  // Options take effect in the order given: a repeated one overrides the earlier value, and --help
  // or --version ends the run before this loop reaches later arguments.
  while (reader.next(option)) {
    if (option.kind == common::ReadOption::OPERAND) {
      return fail("unexpected operand '" + option.arg + "' (see designserver --help)", 2);
    }
    if (option.name == "help") {
      std::fputs(help_text().c_str(), stdout);
      return 0;
    }
    if (option.name == "version") {
      std::printf("%s %s\n", PROGRAM, DESIGN_SERVER_VERSION);
      return 0;
    }
    if (option.name == "design") design_name = option.value;
    if (option.name == "socket") socket_path = option.value;
    if (option.name == "host") host = option.value;
    if (option.name == "port") {
      common::Status read = common::read_port(option.value, port);
      if (!read.ok()) return fail(read.message(), 2);
    }
  }
  // The loop also ends when the reader hits an error, so its status is asked before the collected
  // values are used.
  if (!reader.status().ok())
    return fail(reader.status().message() + " (see designserver --help)", 2);
  // The option is required: leaving it out ends here with status 2, as an unknown name does.
  std::optional<Design> design = design_named(design_name);
  if (!design) {
    return fail("--design takes one of " + design_names() + " (see designserver --help)", 2);
  }

  refserver::raise_descriptor_limit();
  refserver::StopSignal stop_signal;
  common::Status installed = stop_signal.install();
  if (!installed.ok()) return fail(installed.message());
  refserver::Listener listener;
  common::Status opened = listener.open(socket_path, host, port);
  if (!opened.ok()) return fail(opened.message());
  // Shared ownership: the factory below copies this pointer and passes it to each session, so they
  // all work on the same tables and locks.
  auto engine = std::make_shared<DesignEngine>(*design);
  refserver::Server server(
      listener,
      [engine](std::unique_ptr<refserver::EngineSession>& session) {
        session = std::make_unique<DesignSession>(engine);
        return common::Status();
      },
      design_name);
  std::printf("%s: listening on %s (design %s)\n", PROGRAM, listener.address().c_str(),
              design_name.c_str());
  // Standard output is fully buffered when it goes to a pipe or file, so without the flush a
  // program waiting for this line might not see it while the server runs.
  std::fflush(stdout);
  common::Status served = server.run(stop_signal.fd());
  if (!served.ok()) return fail(served.message());
  return 0;
}

}  // namespace designs

// Cost per step of conctest's waiting run (-w) against its default run on the same long case:
// 100,000 steps of two sessions, alternating, against the stand-in server. Runs the two (and the
// waiting run with a transcript, for information) alternately, a fresh server each time, and
// prints each run's wall time and conctest's own CPU time (user + system), the medians per step
// and their ratios to the default run's. On a busy machine the wall time mostly measures the
// scheduler; the CPU time is what the run itself costs.
//
// Usage: conctest_wait_bench CONCTEST_PATH [STEPS] [ROUNDS]   (defaults 100000 and 5)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testserver/stand_in_server.h"

extern char** environ;

namespace {

struct Variant {
  const char* name;
  std::vector<std::string> options;
  std::vector<double> seconds;      // wall
  std::vector<double> cpu_seconds;  // conctest's user + system time
};

struct Timing {
  double wall = -1;  // negative: the run failed
  double cpu = 0;
};

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs conctest with args and returns its wall and CPU times.
Timing timed_run(const std::string& conctest, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(conctest.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  auto begin = std::chrono::steady_clock::now();
  pid_t pid;
  Timing timing;
  if (posix_spawn(&pid, conctest.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return timing;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return timing;
  timing.wall = spent.count();
  timing.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  return timing;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CONCTEST_PATH [STEPS] [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::string conctest = argv[1];
  long steps = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100000;
  int rounds = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 5;

  char dir_template[] = "/tmp/conctest-bench-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string dir = dir_template;
  std::string case_path = dir + "/long.case";
  {
    std::ofstream file(case_path);
    file << "session t1\nstep a { select 1 }\nsession t2\nstep b { select 2 }\npermutation";
    for (long i = 0; i < steps; ++i)
      file << (i % 2 == 0 ? " a" : " b") << (i % 20 == 19 ? "\n" : "");
    file << "\n";
  }

  std::vector<Variant> variants = {{"default run", {}, {}, {}},
                                   {"-w 1000", {"-w", "1000"}, {}, {}},
                                   {"-w 1000 -t", {"-w", "1000", "-t"}, {}, {}}};
  for (int round = 0; round < rounds; ++round) {
    for (Variant& variant : variants) {
      testserver::TestServer server;
      if (!server.start_unix(testserver::unique_socket_path("bench")).ok()) {
        std::fprintf(stderr, "cannot start the stand-in server: %s\n", server.error().c_str());
        return 1;
      }
      std::vector<std::string> args = {"-s", server.unix_path()};
      args.insert(args.end(), variant.options.begin(), variant.options.end());
      args.push_back(case_path);
      args.push_back(dir + "/out");
      Timing timing = timed_run(conctest, args);
      if (timing.wall < 0) {
        std::fprintf(stderr, "conctest %s failed\n", variant.name);
        return 1;
      }
      variant.seconds.push_back(timing.wall);
      variant.cpu_seconds.push_back(timing.cpu);
      std::printf("round %d  %-12s wall %7.3f s  cpu %7.3f s\n", round + 1, variant.name,
                  timing.wall, timing.cpu);
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(dir);

  double base = median(variants[0].seconds);
  double cpu_base = median(variants[0].cpu_seconds);
  double per_step = 1e6 / static_cast<double>(steps);
  std::printf("\n%ld steps, medians of %d runs (per step in microseconds):\n", steps, rounds);
  for (const Variant& variant : variants) {
    double wall = median(variant.seconds);
    double cpu = median(variant.cpu_seconds);
    std::printf("%-12s wall %6.2f us (%.3f x)   conctest cpu %6.2f us (%.3f x)\n", variant.name,
                wall * per_step, wall / base, cpu * per_step, cpu / cpu_base);
  }
  // Each round runs the variants back to back, so the ratio within a round is less exposed to the
  // machine's load changing between rounds.
  std::printf("\nmedian of the per-round ratios to the default run:\n");
  for (size_t v = 1; v < variants.size(); ++v) {
    std::vector<double> wall_ratios, cpu_ratios;
    for (int r = 0; r < rounds; ++r) {
      wall_ratios.push_back(variants[v].seconds[r] / variants[0].seconds[r]);
      cpu_ratios.push_back(variants[v].cpu_seconds[r] / variants[0].cpu_seconds[r]);
    }
    std::printf("%-12s wall %.3f x   conctest cpu %.3f x\n", variants[v].name, median(wall_ratios),
                median(cpu_ratios));
  }
  return 0;
}

// Cost of resolving markers in conctest's waiting run: permutations of N entries of a step that
// sends nothing, each marked with a step that never runs after it (the case in which a marker's
// target is searched for to the end of the permutation), run by the step scheduler in this
// process. Prints the median time per run and per entry for each N; linear resolution keeps the
// time per entry flat as N grows.
//
// Usage: conctest_markers_bench [ROUNDS]   (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/poll_transport.h"
#include "conctest/run_output.h"
#include "conctest/run_reporter.h"
#include "conctest/step_scheduler.h"

namespace {

// Sessions s1 and s2; step a (of s1) holds no statement, step b (of s2) is never run.
conctest::CaseFile marked_case(size_t entries) {
  conctest::CaseFile file;
  file.sessions = {conctest::CaseSession{"s1", 1, {}, {}}, conctest::CaseSession{"s2", 2, {}, {}}};
  file.steps = {conctest::CaseStep{"a", 1, 0, {}}, conctest::CaseStep{"b", 2, 1, {}}};
  conctest::CasePermutation permutation;
  conctest::StepMarker marker;
  marker.step = 1;
  for (size_t i = 0; i < entries; ++i) permutation.entries.push_back({0, {marker}});
  file.permutations.push_back(permutation);
  return file;
}

double run_seconds(const conctest::CaseFile& file) {
  std::string transcript;
  conctest::StringOutput output(transcript);
  conctest::RunReporter reporter(output, conctest::RunReportForm::TRANSCRIPT, nullptr);
  std::vector<conctest::SessionLink> links(file.sessions.size());
  auto begin = std::chrono::steady_clock::now();
  conctest::StepScheduler(file, 0, links, 100, dbclient::PollTransport::instance(), reporter).run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 1;
  std::printf("%10s %12s %16s\n", "entries", "median s", "median us/entry");
  for (size_t entries : {12500, 25000, 50000, 100000}) {
    conctest::CaseFile file = marked_case(entries);
    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) seconds.push_back(run_seconds(file));
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    std::printf("%10zu %12.4f %16.3f\n", entries, median,
                median * 1e6 / static_cast<double>(entries));
  }
  return 0;
}

// The judge's speed against refserver (SQLite): replayed transactions per second with every
// replay on one server (-s) and with a fresh server per replay (--server), and the time to judge
// a case of 4 sessions whose serial orders all differ late: each session's transaction changes
// a row of its own and reads it back, so every order of the four gives the replies seen, and a
// check session (the first, so the search tries it first at every step) reads random(), which no
// replay gives again. The search thus walks every order of the four and fails at the check each
// time. Two forms of the check: a statement of its own (every cut needs a reset: the setup again,
// or a fresh server) and inside begin ... commit (a cut there is rolled back, and the search goes
// on without a reset; the NOT so reached is then searched again with a reset after every cut, the
// judge trusting no rollback). Rounds alternate the sources; the figures are medians.
//
// Usage: judge_bench REFSERVER_PATH [ROUNDS]   (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "conctest/case_reader.h"
#include "judge/judged_run.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

const char* const LATE_DIFFERENCE_CASE =
    "setup { create table t (id int, v int);\n"
    "  insert into t values (1, 0); insert into t values (2, 0);\n"
    "  insert into t values (3, 0); insert into t values (4, 0); }\n"
    "teardown { drop table t; }\n"
    "session check\nstep c { CHECK }\n"
    "session s1\nstep s1w { begin; update t set v = v + 1 where id = 1;\n"
    "  select v from t where id = 1; commit; }\n"
    "session s2\nstep s2w { begin; update t set v = v + 1 where id = 2;\n"
    "  select v from t where id = 2; commit; }\n"
    "session s3\nstep s3w { begin; update t set v = v + 1 where id = 3;\n"
    "  select v from t where id = 3; commit; }\n"
    "session s4\nstep s4w { begin; update t set v = v + 1 where id = 4;\n"
    "  select v from t where id = 4; commit; }\n"
    "permutation s1w s2w s3w s4w c\n";

struct CheckForm {
  const char* name;
  const char* check;
};
const CheckForm CHECK_FORMS[] = {
    {"check on its own", "select random();"},
    {"check in begin ... commit", "begin; select random(); commit;"},
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Timing {
  double seconds = 0;
  int64_t replayed = 0;
  bool ok = false;
};

Timing judge_once(const conctest::CaseFile& file, const judge::ServerSource& servers) {
  judge::JudgedRunOptions options;
  options.servers = &servers;
  options.run.wait_ms = 1000;
  options.run.diagnostics = nullptr;
  std::string transcript;
  std::vector<judge::PermutationJudgement> judgements;
  auto start = std::chrono::steady_clock::now();
  conctest::RunResult run = judge::run_and_judge_case(file, options, transcript, judgements);
  const int status = run.outcome;
  const std::string& error = run.status.message();
  Timing timing;
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.ok = status == judge::RUN_NOT_SERIALIZABLE && judgements.size() == 1;
  if (!timing.ok) {
    std::fprintf(stderr, "judge_bench: unexpected status %d: %s\n%s", status, error.c_str(),
                 transcript.c_str());
    return timing;
  }
  timing.replayed = judgements[0].replayed;
  return timing;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: judge_bench REFSERVER_PATH [ROUNDS]\n");
    return 2;
  }
  const std::string command = std::string(argv[1]) + " -s {socket}";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  launch::ServerRegistry registry;
  judge::ServerSource fresh = judge::ServerSource::from_command(command, registry, "judge-bench");
  std::unique_ptr<judge::LeasedServer> one;  // the -s server, for every round
  common::Status leased = fresh.lease(one);
  if (!leased.ok()) {
    std::fprintf(stderr, "judge_bench: %s\n", leased.message().c_str());
    return 1;
  }
  judge::ServerSource fixed = judge::ServerSource::fixed(one->address());

  test_support::TempDir dir;
  for (const CheckForm& form : CHECK_FORMS) {
    std::string text = LATE_DIFFERENCE_CASE;
    text.replace(text.find("CHECK"), 5, form.check);
    const std::string case_path = dir.file("late.case");
    test_support::write_file(case_path, text);
    conctest::CaseFile file;
    if (common::Status read = conctest::read_case_file(case_path, file); !read.ok()) {
      std::fprintf(stderr, "%s\n", read.message().c_str());
      return 1;
    }
    std::vector<double> fixed_seconds, fresh_seconds;
    int64_t replayed = 0;
    for (int round = 0; round < rounds; ++round) {
      Timing a = judge_once(file, fixed);
      Timing b = judge_once(file, fresh);
      if (!a.ok || !b.ok) return 1;
      replayed = a.replayed;
      fixed_seconds.push_back(a.seconds);
      fresh_seconds.push_back(b.seconds);
      std::printf("%s, round %d: -s %.3f s, --server %.3f s, %lld transactions replayed\n",
                  form.name, round + 1, a.seconds, b.seconds, static_cast<long long>(a.replayed));
    }
    double fixed_median = median(fixed_seconds), fresh_median = median(fresh_seconds);
    std::printf(
        "%s: 4 sessions, every order differing at the last transaction (%lld replayed), "
        "medians of %d rounds:\n",
        form.name, static_cast<long long>(replayed), rounds);
    std::printf("  -s:       %.3f s to judge, %.0f replayed transactions per second\n",
                fixed_median, static_cast<double>(replayed) / fixed_median);
    std::printf("  --server: %.3f s to judge, %.0f replayed transactions per second\n",
                fresh_median, static_cast<double>(replayed) / fresh_median);
  }
  return 0;
}

#pragma once
// The judge behind conctest-explore's CaseJudge seam: run_and_judge_case (judge/judged_run.h) on
// the servers of a ServerSource, its first permutation's judgement read into a JudgedCase.

#include <cstdint>
#include <string>
#include <vector>

#include "explore/case_judge.h"
#include "judge/judged_run.h"
#include "judge/server_source.h"

namespace explore {

// A CaseJudge that runs each case of job J with waiting steps of wait_ms (and the blocked probe
// when probe has one), a step whose session still waits put off for one of a session that does
// not (reorder_around_waits, case_run.h), on servers[J - 1] (a fresh server per run and replay when
// it has a command) and judges it with judge_options, printing nothing. servers must hold a source
// for every job and outlive the judge; the judge may be called from several threads at once.
CaseJudge server_case_judge(const std::vector<judge::ServerSource>& servers, int64_t wait_ms,
                            const conctest::BlockedProbeStatements& probe,
                            const judge::JudgeOptions& judge_options);

// The session (counting from 0) of each step line of a transcript, in order: the line
// "step sN_...: ..." is session N - 1's. Other lines are passed over.
std::vector<size_t> sessions_of_steps(const std::string& transcript);

// The JudgedCase that one run_and_judge_case call gave: its status, transcript, judgements (of a
// one-permutation case) and error. A judgement refused by the server (a setup or begin answered
// with an error) is FAILED: "the run tested nothing: REASON".
JudgedCase judged_case_from(int status, std::string transcript,
                            const std::vector<judge::PermutationJudgement>& judgements,
                            const std::string& error);

}  // namespace explore

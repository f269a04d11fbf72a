/*
 * Holds one cycle's operations against the rows read back and turns each difference into a counted
 * finding. check_cycle runs three passes into one Findings: rows by id, then account balances,
 * then counters. All three read the same baseline, which is moved on to the observed values only
 * after the last pass. Differences go through Findings::add, while the two in-flight tallies are
 * raised directly, since either outcome is allowed for such operations. merge joins the findings
 * of several checks.
 */
#include "crash/crash_verify.h"

#include <unordered_set>

namespace crash {

namespace {

// The words go into the example texts. The empty string after the switch is reached only by a
// value that no case names.
const char* state_words(OperationState state) {
  switch (state) {
    case OperationState::UNFINISHED:
      return "never committed";
    case OperationState::ACKNOWLEDGED:
      return "acknowledged";
    case OperationState::IN_FLIGHT:
      return "in flight";
    case OperationState::REFUSED:
      return "refused";
  }
  return "";
}

// "acknowledged at 231.4 ms" (from the cycle's start), or "acknowledged" when no time is known.
std::string acknowledged_words(const Operation& operation) {
  // A negative time marks one that is not known.
  if (operation.acknowledged_us < 0) return "acknowledged";
  // Integer division cuts microseconds down to tenths of a millisecond without rounding: 1290
  // gives 12 tenths, printed as "1.2".
  int64_t tenths = operation.acknowledged_us / 100;
  return "acknowledged at " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " ms";
}

// The check of one operation whose effects are all there (present == whole), none of them
// (present == 0) or some, for the kinds whose rows tell.
void check_presence(const Operation& operation, size_t present, size_t whole, Findings& findings) {
  const std::string name = describe(operation);
  // A part is wrong whatever the reply was, so this comes before the look at the state. The return
  // keeps an in-flight group with 1 of 3 rows out of both in-flight tallies.
  if (present > 0 && present < whole) {
    findings.add(FindingClass::PARTIAL, name + ", " + state_words(operation.state) + ": " +
                                            std::to_string(present) + " of its " +
                                            std::to_string(whole) + " rows are there");
    return;
  }
  // After the return above, present is either 0 or whole, so one row is enough to tell that all
  // are there.
  bool there = present > 0;
  switch (operation.state) {
    case OperationState::ACKNOWLEDGED:
      if (!there)
        findings.add(FindingClass::LOST, name + ", " + acknowledged_words(operation) + ": missing");
      break;
    case OperationState::IN_FLIGHT:
      // The conditional yields the member itself, not a copy, so the increment lands in the chosen
      // tally.
      ++(there ? findings.in_flight_survived : findings.in_flight_gone);
      break;
    case OperationState::UNFINISHED:
    case OperationState::REFUSED:
      // For these states the absence of effects is the right outcome, so only their presence is
      // reported.
      if (there) {
        findings.add(FindingClass::UNEXPECTED,
                     name + ", " + state_words(operation.state) + ": its effects are there");
      }
      break;
  }
}

// Rows of ids that lie in a client's range but that no operation wrote.
void check_strays(const std::vector<int64_t>& ids, const std::unordered_set<int64_t>& written,
                  const char* table, Findings& findings) {
  // The ids must come from this cycle's ranges alone: a row left by an earlier cycle is not in
  // written and would be reported as a stray.
  for (int64_t id : ids) {
    if (written.count(id) == 0) {
      findings.add(FindingClass::UNEXPECTED,
                   std::string(table) + " row " + std::to_string(id) + " that no statement wrote");
    }
  }
}

void check_rows(const std::vector<Operation>& operations, const ObservedRows& observed,
                Findings& findings) {
  // The sets take the ids of every operation, whatever its state, and must be full before
  // check_strays runs. That way the row of a refused insert is reported once, by check_presence,
  // and not a second time as a stray.
  std::unordered_set<int64_t> log_written, group_written, transfer_written;
  for (const Operation& operation : operations) {
    switch (operation.kind) {
      case OperationKind::LOG_INSERT:
        log_written.insert(operation.id);
        check_presence(operation, observed.log_ids.count(operation.id), 1, findings);
        break;
      case OperationKind::GROUP_INSERT: {
        size_t present = 0;
        for (int64_t row : operation.row_ids) {
          group_written.insert(row);
          auto found = observed.group_rows.find(row);
          // A row counts only if it carries this group's id. One stored under another group counts
          // as absent here, yet it is no stray, because its id was put into group_written just
          // above.
          if (found != observed.group_rows.end() && found->second == operation.id) ++present;
        }
        check_presence(operation, present, operation.row_ids.size(), findings);
        break;
      }
      case OperationKind::TRANSFER:
        transfer_written.insert(operation.id);
        check_presence(operation, observed.transfer_ids.count(operation.id), 1, findings);
        break;
      // A counter step has no row of its own to look up; check_counters judges the steps by their
      // number.
      case OperationKind::COUNTER:
        break;
    }
  }
  std::vector<int64_t> group_ids;
  for (const auto& [row, group] : observed.group_rows) group_ids.push_back(row);
  check_strays({observed.log_ids.begin(), observed.log_ids.end()}, log_written, "conctest_log",
               findings);
  check_strays(group_ids, group_written, "conctest_group", findings);
  check_strays({observed.transfer_ids.begin(), observed.transfer_ids.end()}, transfer_written,
               "conctest_transfer", findings);
}

// Accounts against the baseline moved by the transfers whose rows are there, and their sum.
void check_accounts(const std::vector<Operation>& operations, const ObservedRows& observed,
                    const Baseline& baseline, Findings& findings) {
  // Works on a copy, because check_counters and the sum below still need the baseline as it was.
  std::map<int, int64_t> expected = baseline.balances;
  for (const Operation& operation : operations) {
    // The transfer's row decides, not its reply: if the row is there, both balances must have
    // moved, even for an in-flight transfer, and if it is gone, neither may have. With 1000 in
    // each account, a present transfer of 40 from 1 to 2 makes 960 and 1040 the expected balances.
    if (operation.kind != OperationKind::TRANSFER || !observed.transfer_ids.count(operation.id)) {
      continue;
    }
    expected[operation.source] -= operation.amount;
    expected[operation.destination] += operation.amount;
  }
  std::string mismatched;
  int64_t sum = 0;
  for (int account = 1; account <= ACCOUNTS; ++account) {
    auto found = observed.balances.find(account);
    if (found == observed.balances.end()) {
      findings.add(FindingClass::LOST,
                   "account " + std::to_string(account) + ": its row is missing");
      continue;
    }
    sum += found->second;
    if (found->second != expected[account]) {
      // All mismatches are gathered into one text and so one finding, since a single half-applied
      // transfer can show in more than one account.
      mismatched += (mismatched.empty() ? "" : ", ") + std::string("account ") +
                    std::to_string(account) + " holds " + std::to_string(found->second) +
                    " where the transfers there make " + std::to_string(expected[account]);
    }
  }
  if (!mismatched.empty()) {
    findings.add(FindingClass::PARTIAL, "a transfer applied in part: " + mismatched);
  }
  int64_t before = 0;
  for (const auto& [account, balance] : baseline.balances) before += balance;
  // A transfer moves money without changing the sum, so this holds whichever transfers survived.
  // It is tested only when all accounts were read; otherwise a missing row, already reported as
  // lost, would be reported again as a changed sum.
  if (observed.balances.size() == static_cast<size_t>(ACCOUNTS) && sum != before) {
    findings.add(FindingClass::INVARIANT, "the accounts' sum went from " + std::to_string(before) +
                                              " to " + std::to_string(sum));
  }
}

// Each counter against its baseline plus its client's acknowledged steps (and in-flight one).
void check_counters(const std::vector<Operation>& operations, const ObservedRows& observed,
                    const Baseline& baseline, Findings& findings) {
  std::map<int, int64_t> acknowledged, in_flight;
  for (const Operation& operation : operations) {
    if (operation.kind != OperationKind::COUNTER) continue;
    if (operation.state == OperationState::ACKNOWLEDGED) ++acknowledged[operation.client];
    if (operation.state == OperationState::IN_FLIGHT) ++in_flight[operation.client];
  }
  for (const auto& [client, before] : baseline.counters) {
    const std::string name = "counter of client " + std::to_string(client);
    auto found = observed.counters.find(client);
    if (found == observed.counters.end()) {
      findings.add(FindingClass::LOST, name + ": its row is missing");
      continue;
    }
    int64_t value = found->second;
    // Example: from 10, with 2 acknowledged steps and 1 in flight, low is 12 and high is 13. Then
    // 13 counts as survived, 12 as gone, 14 is unexpected, 11 is lost, and 9 is both lost and an
    // invariant finding. Clients without steps get 0 from the map's operator[].
    int64_t low = before + acknowledged[client];
    int64_t high = low + in_flight[client];
    // Not joined to the next test by an else: a value below the baseline is also below low, so it
    // yields two findings.
    if (value < before) {
      findings.add(FindingClass::INVARIANT, name + " went back from " + std::to_string(before) +
                                                " to " + std::to_string(value));
    }
    if (value < low) {
      findings.add(FindingClass::LOST, name + " is " + std::to_string(value) + " after " +
                                           std::to_string(acknowledged[client]) +
                                           " acknowledged steps from " + std::to_string(before));
    } else if (value > high) {
      findings.add(FindingClass::UNEXPECTED, name + " is " + std::to_string(value) +
                                                 ", above the " + std::to_string(high) +
                                                 " its acknowledged and in-flight steps allow");
    } else if (in_flight[client] > 0) {
      ++(value == high ? findings.in_flight_survived : findings.in_flight_gone);
    }
  }
}

}  // namespace

// Accounts are numbered from 1 and clients from 0, as in the loops that check them. check_counters
// walks the baseline's counters, so the clients entered here are the ones it checks in the first
// cycle.
Baseline initial_baseline(int clients) {
  Baseline baseline;
  for (int account = 1; account <= ACCOUNTS; ++account) {
    baseline.balances[account] = INITIAL_BALANCE;
  }
  for (int client = 0; client < clients; ++client) baseline.counters[client] = 0;
  return baseline;
}

const char* finding_name(FindingClass finding) {
  // The order must follow FindingClass, whose value is the index. If FINDING_CLASSES grew without
  // a new name here, the last entry would be a null pointer.
  static const char* const NAMES[FINDING_CLASSES] = {"lost", "partial", "unexpected", "invariant",
                                                     "recovery"};
  return NAMES[static_cast<int>(finding)];
}

void Findings::add(FindingClass finding_class, const std::string& example) {
  int index = static_cast<int>(finding_class);
  ++counts[index];
  if (examples[index].size() < MAX_EXAMPLES) examples[index].push_back(example);
}

void Findings::merge(const Findings& other) {
  for (int i = 0; i < FINDING_CLASSES; ++i) {
    // Counts are added as numbers, not by calling add for each example, so findings whose examples
    // were dropped still count. With 4 examples here and 3 in other, only the first of other's is
    // taken, but all are counted.
    counts[i] += other.counts[i];
    for (const std::string& example : other.examples[i]) {
      if (examples[i].size() < MAX_EXAMPLES) examples[i].push_back(example);
    }
  }
  in_flight_survived += other.in_flight_survived;
  in_flight_gone += other.in_flight_gone;
}

// The in-flight tallies are left out, as they are outcomes and not findings.
bool Findings::any() const {
  for (int64_t count : counts) {
    if (count > 0) return true;
  }
  return false;
}

Findings check_cycle(const std::vector<Operation>& operations, const ObservedRows& observed,
                     Baseline& baseline) {
  Findings findings;
  check_rows(operations, observed, findings);
  check_accounts(operations, observed, baseline, findings);
  check_counters(operations, observed, baseline, findings);
  // Must come after the three checks, or the values would be compared with themselves. Entries are
  // set one by one instead of replacing the maps, so an account or counter whose row is missing
  // keeps its last known value and is reported lost again in the next cycle.
  for (const auto& [account, balance] : observed.balances) baseline.balances[account] = balance;
  for (const auto& [client, value] : observed.counters) baseline.counters[client] = value;
  return findings;
}

}  // namespace crash

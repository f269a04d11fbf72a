#pragma once
// The isolation levels, each as the set of catalogue anomalies it prevents, and the verdict: the
// strongest level whose every anomaly a server prevented, and what of its behaviour does not fit
// that level. A pure function of which anomalies were not prevented, so a table tests it.
//
//   read uncommitted            G0
//   read committed              and G1a, G1b, G1c, OTV
//   snapshot isolation          read committed's and PMP, PMP-write, P4, G-single,
//                               G-single-predicate, G-single-write (G2-item, G2 allowed)
//   locking repeatable read     read committed's and P4, G-single, G-single-predicate,
//                               G-single-write, G2-item, read-only (PMP, G2 allowed)
//   serializable                every anomaly
//
// Snapshot isolation and locking repeatable read do not contain each other; a server that
// prevents what both require is "snapshot isolation and locking repeatable read".

#include <set>
#include <string>

namespace isolation {

// The verdict text (what follows "verdict: "): the level, then in parentheses the anomalies
// prevented beyond what the level requires, with the allowed ones that keep the server from the
// levels just above it ("read uncommitted (prevents P4 but allows G1b)"), and the undecided ones
// ("undecided: G2"). allowed and undecided hold catalogue names (anomaly_catalogue.h); every
// other catalogue anomaly counts as prevented, an undecided one as not prevented. Below read
// uncommitted (G0 not prevented) the text is "below read uncommitted".
std::string isolation_verdict(const std::set<std::string>& allowed,
                              const std::set<std::string>& undecided = {});

}  // namespace isolation

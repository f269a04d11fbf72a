#pragma once
// Test-only: whether a cycle that a run at PostgreSQL's serializable level found is one that
// PostgreSQL itself lets commit (docs/conctest-stress.md, "PostgreSQL's serializable level"). A
// commit there becomes visible to new snapshots before the serializable bookkeeping records it as
// committed; a transaction P that commits inside that window of another one, O, is not seen to
// have a read-write conflict out to a committed transaction, and a third transaction whose
// snapshot saw O but not P can then complete the cycle X -rw-> P -rw-> O -> X unchecked.

#include "stress/checker.h"
#include "stress/history.h"

namespace stress {

// True when anomaly is a G2-item cycle of three transactions without real-time edges,
// X -rw-> P -rw-> O -wr-> X or X -rw-> P -rw-> O -ww-> X (X's snapshot saw O), whose P and O
// both committed with commits that overlapped: each
// commit statement was sent before the other's reply came. Every other anomaly (any other class,
// a read anomaly, a write skew, a longer cycle, a cycle whose P and O committed apart) is false:
// PostgreSQL was not seen to allow it, so it is taken for a fault of the client, the server in
// between or the check.
bool fits_pg_commit_window(const History& history, const Anomaly& anomaly);

}  // namespace stress

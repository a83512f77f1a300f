#pragma once
// Crash sweeps: a command run once without faults, to learn every call
// that may change what a power cut leaves behind (a write, sync, truncate,
// mode change, rename, unlink, a folder made, an open that may create a
// file), then once for each of them with the power cut just before that
// call (FaultyHostFiles' crash model: what was not synced is gone), and
// once with the power cut after the command ended; each cut once with every
// write since a file's last sync lost, once with the latest of them kept
// (the disk wrote it back first). After each cut:
//
// - every catalog keeps the invariants of catalog_invariants.h (whole
//   entries of an unfinished append may stand before the end record) and
//   opens for writing and appending;
// - every catalog and diskette is in one of the whole states the clean run
//   passed through: the state before the command or after it, or after a
//   whole diskette where diskettes are appended one by one; never a mix;
//   a catalog written in place holds each record as its old or new self;
// - what the program had reported as done before the cut is there: each
//   catalog and diskette is at least as far as it was when the command last
//   showed a screen (the interactive program moves on to its next question
//   once its work is done) or wrote to standard output (a batch command says
//   what it catalogued once it is committed), and after a command that ended
//   with success, as the clean run left it;
// - every catalog and the deep index beside it agree (index_invariants.h):
//   each tree shown is its diskette's, and no diskette that had a tree
//   before the command has lost it (a cut never tells the user anything).
//
// In the clean run each of those points is also checked as a kill would
// leave it (the program stopped there, every write made so far kept): the
// catalogs keep the same invariants.
#include <string>
#include <vector>

#include "cli_fault_sweep.h"
#include "fault_sweep.h"

namespace dk {

struct CrashReport {
  std::string name;
  int points = 0;                     // power cuts tried (two at each call of the clean run, and at its end)
  std::vector<std::string> failures;  // one line per broken promise
  std::string summary() const;
};

CrashReport sweepCrashes(const CommandScenario& scenario);
CrashReport sweepCliCrashes(const CliScenario& scenario);

}  // namespace dk

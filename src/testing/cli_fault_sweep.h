#pragma once
// Fault sweeps of a batch subcommand: the command run once without faults,
// to learn every open, write, sync and rename it makes on the catalogs'
// files, then again once for every one of them failing (and, separately,
// that one and every one after it), with each fault of a list. After each
// run it checks what a subcommand promises:
//
// - every catalog keeps the invariants of catalog_invariants.h, and its
//   bytes are one of the whole states the clean run passed through;
// - a command that reports failure (a non-zero exit status) left every
//   catalog byte for byte as it was, and said why on standard error;
// - a command that reports success did all its work (every catalog as the
//   clean run left it);
// - every catalog and the deep index beside it agree (index_invariants.h):
//   each tree shown is its diskette's, a diskette that had a tree before
//   lost it only with a word on standard error, and a fault on the index
//   passed over in silence leaves every diskette the trees of the clean run;
// - the fault was reached, and no side file of a safe rewrite stays behind.
#include <functional>
#include <string>
#include <vector>

#include "catalog_invariants.h"
#include "fault_sweep.h"

namespace dk {

struct CliScenario {
  std::string name;
  // Fills the data folder (drives A-F are its folders A-F): catalogs, images.
  std::function<void(const std::string& dataDir)> setUp;
  std::string command;                                                       // "scan"
  std::function<std::vector<std::string>(const std::string& dataDir)> args;  // its arguments
  std::vector<std::string> catalogs;  // host paths inside the data folder: "B/DKEEPFIL.ABC"
  CatalogShape shape;
};

// The file faults of standardFaults().
std::vector<FaultKind> fileFaults();

SweepReport sweepCliFaults(const CliScenario& scenario, const std::vector<FaultKind>& kinds = fileFaults());

}  // namespace dk

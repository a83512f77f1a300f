#pragma once
// The one check of a catalog and the deep index beside it together, for the
// fault sweeps, the crash sweeps and the kill tests: what every writer
// promises of the two files at any moment, whatever stopped it.
//
// - the index, when there is one, opens as ours;
// - each tree a catalog diskette pairs with (as the program's readers pair
//   them: the header's counted entries, the rewrite's pairing when its
//   catalog is in place) is that diskette's: its label is the diskette's
//   label and each file record of the diskette under its label names an entry of its
//   root (a tree shown for a diskette it does not belong to breaks this);
// - and, against the state before a command: every catalog diskette whose
//   label had a tree before still has one (unless the writer reported that
//   the index was not written).
#include <optional>
#include <string>
#include <vector>

#include "deep_index/deep_index.h"

namespace dk {

struct IndexPairing {
  std::string problem;  // "" when the catalog and its index agree
  bool indexThere = false;
  // Each catalog diskette's label (blanks trimmed, as the catalog holds it)
  // and the tree it pairs with, in catalog order.
  std::vector<std::string> labels;
  std::vector<std::optional<IndexedDiskette>> trees;
  size_t treeCount() const;
};

// Reads the catalog at `catalogHostPath` (absent: no diskettes) and its index.
IndexPairing readIndexPairing(const std::string& catalogHostPath);

// "" when every diskette of `now` whose label had a tree in `before` has
// one; else which lost its tree.
std::string lostTrees(const IndexPairing& before, const IndexPairing& now);

// Which of the catalog's diskettes pair with a tree: one character a
// diskette, "T" with one, "-" without ("TT-").
std::string treePresence(const IndexPairing& pairing);

// The broken promises of the catalogs at `paths` and their indexes after a
// run (`when` says which), against `before` (the same catalogs before it):
// each pairing holds and, unless `toldOfIndex` (the run said its index was
// not written), no tree was lost.
void checkPairings(const std::string& when, const std::vector<std::string>& paths,
                   const std::vector<IndexPairing>& before, bool toldOfIndex,
                   std::vector<std::string>& failures);

}  // namespace dk

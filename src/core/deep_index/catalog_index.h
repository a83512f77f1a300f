#pragma once
// The deep index of an open catalog: where it is, the keys of the catalog's
// diskettes as the index pairs them, and the trees they have.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "deep_index/deep_index.h"
#include "platform/dos_files.h"

namespace dk {

// Opens the index beside `catalog` (on the drive `files` maps). Without an
// index: with `create` a new one, otherwise ok with `out` empty. Requires:
// the catalog is open (its lock covers the index).
Status openIndexFor(const Catalog& catalog, DosFiles& files, bool create, std::unique_ptr<DeepIndex>& out);

// The same for the catalog `dosName` on `drive`, which need not exist yet
// (a catalog about to be made whole). Requires: no other writer can make it
// meanwhile, or the catalog is open for writing.
Status openIndexBeside(DosFiles& files, char drive, std::string_view dosName, bool create,
                       std::unique_ptr<DeepIndex>& out);

// The keys of the diskettes among the entries the catalog's header counts,
// in catalog order.
Status catalogKeys(const Catalog& catalog, std::vector<DisketteKey>& out);

// Before `entries` (catalog order: each diskette's files, then its label
// record) are appended to `catalog`: their trees (one a diskette, in order)
// go into `index` under the keys they will have once they are in it.
Status addTreesBeforeAppend(DeepIndex& index, const Catalog& catalog,
                            const std::vector<CatalogRecord>& entries,
                            const std::vector<IndexedDiskette>& trees);

// The same for a writer that opens the index itself (made when missing) and
// brings it in step with the catalog first.
Status addTreesBeforeAppend(const Catalog& catalog, DosFiles& files,
                            const std::vector<CatalogRecord>& entries,
                            const std::vector<IndexedDiskette>& trees);

// The trees of the catalog's diskettes in order (nullopt for a diskette the
// index holds no tree of, or every one when there is no index); `keys` are
// the diskettes' keys. A damaged or foreign index is the failure, naming it.
// With `entries` false, the diskettes without their entries.
Status catalogTrees(const Catalog& catalog, DosFiles& files, std::vector<DisketteKey>& keys,
                    std::vector<std::optional<IndexedDiskette>>& trees, bool entries = true);

// The pairing a rewrite gives the catalog's diskettes when it keeps some of
// `entries` (the entries the header counts, in order) and adds none:
// `kept[i]` tells whether entry i stays. A diskette is the one whose
// volume-label record ends it: one whose label record stays keeps its tree
// under the key it has afterwards (its files may be fewer: the tree is what
// the diskette holds, the catalog what the user keeps); one whose label
// record goes loses its tree, and files left before the next label record
// belong to that next diskette.
std::vector<RewrittenDiskette> pairingOfKept(const std::vector<CatalogRecord>& entries,
                                             const std::vector<bool>& kept);

// The deep index kept in step with one rewrite of a catalog (an erase, a
// concatenation, a conversion): opened on first use and brought in step with
// the catalog as it is (`keysNow`, none for a catalog not made yet); the
// pairing of the rewritten catalog recorded before it is replaced, and made
// the only one after. An index that cannot be opened or written is given up
// at its first failure and left as it is: the rewrite goes on without it,
// and the outcome says so.
class IndexRewrite {
 public:
  IndexRewrite(DosFiles& files, char drive, std::string dosName, std::vector<DisketteKey> keysNow);

  // Before the catalog is replaced: the pairing it will have. With `create`
  // a missing index is made (the rewrite brings trees); otherwise a catalog
  // without an index stays without one.
  void before(const std::vector<RewrittenDiskette>& after, bool create);
  // Once the rewritten catalog is in place.
  void after();

  // Ok; ok with a warning (the trees are in step, something after failed);
  // or the failure that kept the index from following the rewrite, naming
  // it (the rewritten diskettes then have their root entries only).
  const Status& outcome() const { return outcome_; }
  // The index's file name as the user knows it: "DKEEPFIL.ABC.index.sqlite".
  std::string shownName() const { return dosName_ + ".index.sqlite"; }

 private:
  DosFiles& files_;
  char drive_;
  std::string dosName_;
  std::vector<DisketteKey> keysNow_;
  std::unique_ptr<DeepIndex> index_;
  Status outcome_;
};

}  // namespace dk

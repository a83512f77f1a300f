#pragma once
// The deep index of an open catalog: where it is, the keys of the catalog's
// diskettes as the index pairs them, and the trees they have.
#include <memory>
#include <optional>
#include <vector>

#include "catalog/catalog.h"
#include "deep_index/deep_index.h"
#include "platform/dos_files.h"

namespace dk {

// Opens the index beside `catalog` (on the drive `files` maps). Without an
// index: with `create` a new one, otherwise ok with `out` empty. Requires:
// the catalog is open (its lock covers the index).
Status openIndexFor(const Catalog& catalog, DosFiles& files, bool create, std::unique_ptr<DeepIndex>& out);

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

}  // namespace dk

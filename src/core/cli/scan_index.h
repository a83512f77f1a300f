#pragma once
// The deep index beside the catalog a scan writes. It is opened (made when
// missing) on first use and brought in step with the catalog; the trees of
// the diskettes a write adds go in before the catalog is written, so that a
// failure or a kill anywhere leaves no catalogued diskette without its tree.
// An index that cannot be used (damaged, another program's, unwritable) is
// told once on standard error, left as it is, and the catalog is written
// without it: the diskettes keep their root entries.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "cli/cli_context.h"
#include "deep_index/deep_index.h"
#include "platform/dos_files.h"

namespace dk {

class ScanIndex {
 public:
  ScanIndex(CliContext& ctx, const Catalog& catalog, DosFiles& files, std::string shownCatalog);

  // Before `entries` (catalog order: each diskette's files, then its label
  // record) are appended: their trees (one a diskette, in order) go in under
  // the keys they will have.
  void beforeAppend(const std::vector<CatalogRecord>& entries, const std::vector<IndexedDiskette>& trees);
  // Before the catalog is rewritten: the pairing it will have.
  void beforeRewrite(const std::vector<RewrittenDiskette>& after);
  // Once the rewritten catalog is in place.
  void afterRewrite();

  // The keys of the catalog's diskettes now, and whether the index holds a
  // tree of each (all false without an index; none is made for this), with
  // the serial number of each tree in `serials` (nullopt where none is known)
  // and into `hashed` whether that tree was read with its contents hashed.
  std::vector<bool> treesNow(std::vector<DisketteKey>& keys, std::vector<std::optional<uint32_t>>& serials,
                             std::vector<bool>* hashed = nullptr);
  // The tree the index holds under `key` (brought in step with the catalog first), or none.
  std::optional<IndexedDiskette> treeOf(const DisketteKey& key);

 private:
  DeepIndex* ready();  // nullptr when the index cannot be used (told once)
  void told(const Status& s);
  // Whether `s` is ok; a failure is told (and the index given up), a warning told.
  bool held(const Status& s);

  CliContext& ctx_;
  const Catalog& catalog_;
  DosFiles& files_;
  std::string shown_;
  std::unique_ptr<DeepIndex> index_;
  bool failed_ = false;
};

}  // namespace dk

/*
 * Finds trees in the deep index by keys worked out afresh from the catalog's own records, so the
 * two files are matched by content and not by stored positions. An append first works out the keys
 * its diskettes will have, then stores the trees under them while the catalog is still unchanged.
 * A rewrite takes two steps around the replacement of the catalog: IndexRewrite::before records
 * the coming pairing and after makes it final, with the open index and the outcome carried between
 * them.
 */
#include "deep_index/catalog_index.h"

#include <algorithm>
#include <span>

namespace dk {

Status openIndexBeside(DosFiles& files, char drive, std::string_view dosName, bool create,
                       std::unique_ptr<DeepIndex>& out) {
  out.reset();
  FileError error = FileError::None;
  const std::string path = files.hostPathFor(drive, dosName, error, false);
  if (error != FileError::None) return Status::fileFailure(error, "cannot find " + std::string(dosName));
  return DeepIndex::open(files.host(), path, create, out);
}

Status openIndexFor(const Catalog& catalog, DosFiles& files, bool create, std::unique_ptr<DeepIndex>& out) {
  return openIndexBeside(files, catalog.drive(), catalog.dosName(), create, out);
}

Status catalogKeys(const Catalog& catalog, std::vector<DisketteKey>& out) {
  out.clear();
  const int total = catalog.counts().totalCount;
  std::vector<CatalogRecord> entries(static_cast<size_t>(std::max(total, 0)));
  // Entry n is catalog record n + 2, so the first entry is read from record 2.
  for (int n = 0; n < total; ++n)
    if (Status s = catalog.read(n + 2, entries[static_cast<size_t>(n)]); !s.isOk()) return s;
  out = disketteKeys(entries);
  return Status::ok();
}

Status addTreesBeforeAppend(DeepIndex& index, const Catalog& catalog,
                            const std::vector<CatalogRecord>& entries,
                            const std::vector<IndexedDiskette>& trees) {
  std::vector<DisketteKey> now;
  if (Status s = catalogKeys(catalog, now); !s.isOk()) return s;
  // The keys after the append: the catalog's diskettes, then the new ones.
  std::vector<uint64_t> fingerprints;
  fingerprints.reserve(now.size() + trees.size());
  for (const DisketteKey& k : now) fingerprints.push_back(k.fingerprint);
  size_t first = 0;
  // A label record closes its diskette: file, file, label, file, label gives the spans 0-2 and
  // 3-4. Files after the last label get no fingerprint.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].isVolumeLabelRecord()) continue;
    fingerprints.push_back(disketteFingerprint(std::span(entries).subspan(first, i + 1 - first)));
    first = i + 1;
  }
  // Old and new fingerprints are numbered together, because a new diskette identical to one
  // already in the catalog needs the next occurrence, not 1.
  const std::vector<DisketteKey> after = keysOfFingerprints(fingerprints);
  // Each tree under the key its diskette will have, taken where they are.
  const size_t added = std::min(trees.size(), after.size() - std::min(after.size(), now.size()));
  // With 5 diskettes in the catalog, 2 new label records and 3 trees, keys 5 and 6 take the first
  // two trees.
  return index.addTrees(std::span(after).subspan(now.size(), added), std::span(trees).first(added));
}

Status addTreesBeforeAppend(const Catalog& catalog, DosFiles& files,
                            const std::vector<CatalogRecord>& entries,
                            const std::vector<IndexedDiskette>& trees) {
  std::unique_ptr<DeepIndex> index;
  if (Status s = openIndexFor(catalog, files, true, index); !s.isOk()) return s;
  std::vector<DisketteKey> now;
  if (Status s = catalogKeys(catalog, now); !s.isOk()) return s;
  // Settling compares the index with the catalog as it stands, so it must come before the new
  // trees, which would count as orphans until the append.
  Status settled = index->settle(now);
  if (!settled.isOk()) return settled;
  Status added = addTreesBeforeAppend(*index, catalog, entries, trees);
  if (added.isOk() && !added.hasWarning() && settled.hasWarning()) return settled;
  return added;
}

Status catalogTrees(const Catalog& catalog, DosFiles& files, std::vector<DisketteKey>& keys,
                    std::vector<std::optional<IndexedDiskette>>& trees, bool entries) {
  trees.clear();
  if (Status s = catalogKeys(catalog, keys); !s.isOk()) return s;
  trees.assign(keys.size(), std::nullopt);
  std::unique_ptr<DeepIndex> index;
  // Without an index this returns ok, with one nullopt for each key already in place.
  if (Status s = openIndexFor(catalog, files, false, index); !s.isOk() || !index) return s;
  return index->trees(keys, trees, entries);
}

std::vector<RewrittenDiskette> pairingOfKept(const std::vector<CatalogRecord>& entries,
                                             const std::vector<bool>& kept) {
  const std::vector<DisketteKey> before = disketteKeys(entries);
  std::vector<CatalogRecord> survivors;
  std::vector<std::optional<DisketteKey>> origin;  // of each surviving diskette, in order
  size_t diskette = 0;
  for (size_t i = 0; i < entries.size() && diskette < before.size(); ++i) {
    const bool label = entries[i].isVolumeLabelRecord();
    if (i < kept.size() && kept[i]) {
      survivors.push_back(entries[i]);
      // If WORK's label is dropped, its files stay among the survivors but its key does not, so
      // the first origin is the next diskette's key.
      if (label) origin.push_back(before[diskette]);
    }
    if (label) ++diskette;
  }
  const std::vector<DisketteKey> after = disketteKeys(survivors);
  std::vector<RewrittenDiskette> pairing;
  pairing.reserve(after.size());
  for (size_t d = 0; d < after.size(); ++d)
    pairing.push_back({after[d], d < origin.size() ? origin[d] : std::nullopt, std::nullopt});
  return pairing;
}

IndexRewrite::IndexRewrite(DosFiles& files, char drive, std::string dosName, std::vector<DisketteKey> keysNow)
    : files_(files), drive_(drive), dosName_(std::move(dosName)), keysNow_(std::move(keysNow)) {}

void IndexRewrite::before(const std::vector<RewrittenDiskette>& after, bool create) {
  if (!outcome_.isOk()) return;
  if (Status s = openIndexBeside(files_, drive_, dosName_, create, index_); !s.isOk() || !index_) {
    outcome_ = s;
    return;
  }
  // An unfinished earlier rewrite is settled first: prepareRewrite discards any waiting pairing,
  // even one whose catalog is already in place.
  Status settled = index_->settle(keysNow_);
  Status prepared = settled.isOk() ? index_->prepareRewrite(after) : settled;
  if (!prepared.isOk()) {
    // Letting the index go makes after() do nothing, and the failed outcome stops further calls to
    // before().
    index_.reset();
    outcome_ = prepared;
    return;
  }
  outcome_ = prepared.hasWarning() ? prepared : settled;
}

void IndexRewrite::after() {
  if (!index_) return;
  // A pairing not made the only one is still the one readers of the
  // rewritten catalog take (and the next writer finishes it).
  const Status finished = index_->finishRewrite();
  index_.reset();
  if (!finished.isOk()) {
    outcome_ = Status::okWithWarning("the deep index " + shownName() +
                                     " is in step, but could not be tidied: " + finished.toString());
  } else if (finished.hasWarning() && !outcome_.hasWarning()) {
    // A warning from before() is kept in preference to this one.
    outcome_ = finished;
  }
}

}  // namespace dk

#include "deep_index/catalog_index.h"

#include <algorithm>

namespace dk {

Status openIndexFor(const Catalog& catalog, DosFiles& files, bool create, std::unique_ptr<DeepIndex>& out) {
  out.reset();
  FileError error = FileError::None;
  const std::string path = files.hostPathFor(catalog.drive(), catalog.dosName(), error, false);
  if (error != FileError::None) return Status::fileFailure(error, "cannot find " + catalog.dosName());
  return DeepIndex::open(files.host(), path, create, out);
}

Status catalogKeys(const Catalog& catalog, std::vector<DisketteKey>& out) {
  out.clear();
  const int total = catalog.counts().totalCount;
  std::vector<CatalogRecord> entries(static_cast<size_t>(std::max(total, 0)));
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
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].isVolumeLabelRecord()) continue;
    fingerprints.push_back(disketteFingerprint(std::span(entries).subspan(first, i + 1 - first)));
    first = i + 1;
  }
  const std::vector<DisketteKey> after = keysOfFingerprints(fingerprints);
  std::vector<std::pair<DisketteKey, IndexedDiskette>> added;
  for (size_t d = 0; d < trees.size() && now.size() + d < after.size(); ++d)
    added.emplace_back(after[now.size() + d], trees[d]);
  return index.addTrees(added);
}

Status addTreesBeforeAppend(const Catalog& catalog, DosFiles& files,
                            const std::vector<CatalogRecord>& entries,
                            const std::vector<IndexedDiskette>& trees) {
  std::unique_ptr<DeepIndex> index;
  if (Status s = openIndexFor(catalog, files, true, index); !s.isOk()) return s;
  std::vector<DisketteKey> now;
  if (Status s = catalogKeys(catalog, now); !s.isOk()) return s;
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
  if (Status s = openIndexFor(catalog, files, false, index); !s.isOk() || !index) return s;
  return index->trees(keys, trees, entries);
}

}  // namespace dk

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

Status catalogTrees(const Catalog& catalog, DosFiles& files, std::vector<DisketteKey>& keys,
                    std::vector<std::optional<IndexedDiskette>>& trees) {
  trees.clear();
  if (Status s = catalogKeys(catalog, keys); !s.isOk()) return s;
  trees.assign(keys.size(), std::nullopt);
  std::unique_ptr<DeepIndex> index;
  if (Status s = openIndexFor(catalog, files, false, index); !s.isOk() || !index) return s;
  return index->trees(keys, trees);
}

}  // namespace dk

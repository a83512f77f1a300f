// The serial numbers of a catalog's trees, read from the diskettes table
// alone: a scan pairs a diskette read with its catalogued tree by them.
#include <unordered_map>

#include "deep_index/deep_index.h"
#include "deep_index/sqlite_statement.h"

namespace dk {

Status DeepIndex::serials(const std::vector<DisketteKey>& keys, std::vector<std::optional<uint32_t>>& out) {
  out.assign(keys.size(), std::nullopt);
  std::vector<int64_t> ids;
  if (Status s = treeIds(keys, ids); !s.isOk()) return s;
  std::unordered_map<int64_t, uint32_t> byId;
  Statement q(db_, "SELECT id, serial FROM diskettes WHERE serial IS NOT NULL");
  while (q.row()) byId[q.integer(0)] = static_cast<uint32_t>(q.integer(1));
  if (!q.done()) return failure("cannot read");
  for (size_t i = 0; i < keys.size(); ++i) {
    if (ids[i] == 0) continue;
    if (auto found = byId.find(ids[i]); found != byId.end()) out[i] = found->second;
  }
  return Status::ok();
}

}  // namespace dk

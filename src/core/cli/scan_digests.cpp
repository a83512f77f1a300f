/*
 * Maps the old tree's digests by path, then passes once over the fresh tree, copying them to files
 * that still match.
 */
#include "cli/scan_digests.h"

#include <map>
#include <string>

#include "deep_index/indexed_tree.h"

namespace dk {

size_t keepDigests(IndexedDiskette& fresh, const IndexedDiskette& old) {
  std::map<std::string, const IndexedEntry*> hashed;  // old files with digests, by their 8.3 path
  for (size_t i = 0; i < old.entries.size(); ++i)
    if (old.entries[i].digests) hashed[shortPathOf(old, i)] = &old.entries[i];
  if (hashed.empty()) return 0;
  size_t kept = 0;
  for (size_t i = 0; i < fresh.entries.size(); ++i) {
    IndexedEntry& e = fresh.entries[i];
    // Bit 0x10 is the FAT directory attribute: a directory has no contents to hash. An entry that
    // already has digests keeps its own.
    if (e.digests || (e.attributes & 0x10) != 0) continue;
    const auto was = hashed.find(shortPathOf(fresh, i));
    if (was == hashed.end()) continue;
    const IndexedEntry& o = *was->second;
    if (o.size != e.size || o.date != e.date || o.time != e.time || (o.attributes & 0x10) != 0) continue;
    e.digests = o.digests;
    ++kept;
  }
  return kept;
}

}  // namespace dk

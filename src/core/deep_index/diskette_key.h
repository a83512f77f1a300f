#pragma once
// How a tree in the deep index finds its diskette in the catalog, with
// nothing new in the 87-byte file: by a fingerprint of what the catalog
// itself holds for the diskette (its file records' names, sizes, dates and
// times, and its volume-label record; never the marks or the four user
// fields, which change without the diskette changing), and by its place
// among the diskettes with the same fingerprint, in catalog order.
#include <cstdint>
#include <span>
#include <vector>

#include "catalog/catalog_record.h"

namespace dk {

struct DisketteKey {
  uint64_t fingerprint = 0;
  int occurrence = 1;  // 1 for the first diskette with this fingerprint in the catalog

  bool operator==(const DisketteKey&) const = default;
};

// The fingerprint of one diskette: its entries in catalog order, the file
// records followed by the volume-label record.
uint64_t disketteFingerprint(std::span<const CatalogRecord> entries);

// The key of every diskette among `entries` (the records after the header,
// up to the end record or the end of the span), in catalog order. Entries
// after the last volume-label record belong to no diskette.
std::vector<DisketteKey> disketteKeys(std::span<const CatalogRecord> entries);

// The same from the fingerprints alone, in catalog order.
std::vector<DisketteKey> keysOfFingerprints(std::span<const uint64_t> fingerprints);

// A digest of a whole catalog's diskettes: of their fingerprints in order.
uint64_t catalogDigest(std::span<const DisketteKey> keys);

}  // namespace dk

#pragma once
// One diskette read as the catalog and the deep index take it, the same for
// R and for scan: its catalog records under the label it is catalogued
// with, and its whole tree as the deep index keeps it.
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "deep_index/indexed_tree.h"
#include "diskette/diskette_read.h"
#include "input/diskette_listing.h"

namespace dk {

struct DisketteRows {
  std::vector<CatalogRecord> records;  // the listing's files in directory order, then the volume-label record
  IndexedDiskette tree;                // every entry at any depth, with its digests where it was read hashed
};

// `disk` is a diskette read ready, `listing` its root directory as listed,
// `label` the 11 bytes it is catalogued under.
DisketteRows disketteRows(const DisketteRead& disk, const DisketteListing& listing, const std::string& label);

}  // namespace dk

#pragma once
// The rows dirkeep find writes for entries at any depth: a catalog record
// (a root entry, with its record number and user fields) or an entry of a
// diskette's tree that the catalog does not hold (below the root), each with
// its path from the root in 8.3 and in long names, its attributes and its
// true size where the deep index knows them.
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/entry_fields.h"
#include "deep_index/deep_index.h"

namespace dk {

// The columns after entryFields' in find's CSV and JSON.
std::vector<std::string> foundColumns();

// A catalog record, with what its diskette's tree says of it when it has one.
std::vector<FieldValue> recordRow(const std::string& catalog, const CatalogRecord& r, int number,
                                  const FoundEntry* inTree);
// An entry below the root, of the diskette labelled `label` (UTF-8).
std::vector<FieldValue> treeRow(const std::string& catalog, const std::string& label, const FoundEntry& hit);

// The text line of an entry below the root: "CATALOG: LABEL  \PATH  SIZE  DATE TIME".
std::string treeLine(const std::string& catalog, const std::string& label, const FoundEntry& hit);

// Whether the catalog record `r` is the root entry `e` of its diskette's
// tree: the same name and extension (a subdirectory's record keeps "..."
// for its extension).
bool recordIsEntry(const CatalogRecord& r, const IndexedEntry& e);

// "NAME.EXT" of a catalog record (its name and extension without blanks; a
// subdirectory's "..." left out), as the PC shows it, in UTF-8.
std::string shortNameOfRecord(const CatalogRecord& r);

}  // namespace dk

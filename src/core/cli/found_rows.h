#pragma once
// The rows the batch commands (find, list, export) write for entries at any
// depth: a catalog record (a root entry, with its record number and user
// fields) or an entry of a diskette's tree that the catalog does not hold
// (below the root, or a hidden or system file), each with its path from the
// root in 8.3 and in long names, its attributes, its true size where the
// deep index knows it, and its digests where it was read with --hash.
//
// A size the deep index knows is exact. A size only the catalog record
// keeps is exact when its six digits leave a blank in front: a record keeps
// the last six digits of a larger size (1,400,000 as 400000), so
// "size_exact" is false for a six-digit size without a tree.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/catalog_reading.h"
#include "cli/entry_fields.h"
#include "deep_index/deep_index.h"

namespace dk {

// The columns after entryFields' in the CSV and JSON of find, list and
// export: path, long_path, attributes, size_exact, crc32, md5, sha1.
std::vector<std::string> foundColumns();

// A catalog record, with what its diskette's tree says of it when it has
// one. A volume-label record (a diskette) has no path and no attributes.
std::vector<FieldValue> recordRow(const std::string& catalog, const CatalogRecord& r, int number,
                                  const FoundEntry* inTree);
// An entry the catalog holds no record of, of the diskette labelled `label` (UTF-8).
std::vector<FieldValue> treeRow(const std::string& catalog, const std::string& label, const FoundEntry& hit);

// The text line of an entry below the root: "CATALOG: LABEL  \PATH  SIZE  DATE TIME".
std::string treeLine(const std::string& catalog, const std::string& label, const FoundEntry& hit);

// Whether the catalog record `r` is the root entry `e` of its diskette's
// tree: the same name and extension (a subdirectory's record keeps "..."
// for its extension).
bool recordIsEntry(const CatalogRecord& r, const IndexedEntry& e);

// The record among `group` (one diskette's file records) that is the root
// entry `e`, or nullptr (an entry below the root, or one the catalog lacks).
const NumberedRecord* rootRecordOf(std::span<const NumberedRecord> group, const IndexedEntry& e);

// "NAME.EXT" of a catalog record (its name and extension without blanks; a
// subdirectory's "..." left out), as the PC shows it, in UTF-8.
std::string shortNameOfRecord(const CatalogRecord& r);
// The same made in `room` (whose capacity serves the next record), viewed there.
std::string_view shortNameOfRecord(const CatalogRecord& r, std::string& room);

// Entry `i` of `tree` as find finds it, for diskette `diskette` of `key`.
FoundEntry foundEntryOf(const IndexedDiskette& tree, size_t i, size_t diskette, const DisketteKey& key);

// One entry of a catalog as list and export carry it.
struct CatalogEntry {
  const NumberedRecord* record = nullptr;  // its catalog record, when the catalog holds one
  std::optional<FoundEntry> inTree;        // what its diskette's tree holds of it
  const IndexedDiskette* tree = nullptr;   // its diskette's tree, when the index holds one
  std::string label;                       // its diskette's label, UTF-8
  // A diskette with a tree: the byte total of its file records in true sizes.
  std::optional<uint64_t> byteTotal;
  bool totalExact = true;
};

// Every entry of one diskette: `group` its file records in record order,
// `labelRecord` its volume-label record (nullptr for files after the last
// one), `tree` its tree or nullptr. With a tree, each entry of the tree in
// tree order (a root entry with its record) and the records the tree does
// not hold where they stand among them; then the diskette itself. Without,
// its records as they are.
void forEachDisketteEntry(std::span<const NumberedRecord> group, const NumberedRecord* labelRecord,
                          const IndexedDiskette* tree, size_t diskette,
                          const std::function<void(const CatalogEntry&)>& visit);

// The row of `e` for the catalog shown as `catalog`. A diskette with a tree
// carries its byte total in true sizes; `withDiskette` adds, for JSON, where
// and how the diskette was read and its image's digests after the columns.
std::vector<FieldValue> catalogEntryRow(const std::string& catalog, const CatalogEntry& e, bool withDiskette);

// A volume serial number as DIR shows it: "1234-ABCD".
std::string volumeSerialText(uint32_t serial);

// The names of the fields withDiskette adds to a diskette's row.
std::vector<std::string> disketteColumns();

}  // namespace dk

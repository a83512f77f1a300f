#pragma once
// A catalog seen as the diskettes it holds, and what makes a diskette read
// from an image the same as one of them, or how it changed since. One piece
// of code for scan (no silent duplicates), scan --update and verify.
//
// A diskette in a catalog is a run of file records ended by its volume-label
// record, as the read-directories command appends it. Two diskettes are the
// same when they hold the same file entries (name, extension, size, date and
// time; the order does not count) and, when the diskette read has a label of
// its own, the same label; an unlabelled diskette is compared by its entries
// alone.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/catalog_reading.h"

namespace dk {

// The entries of one diskette: its file records, then its volume-label record
// (a group of file records at the catalog's end with no label record after
// them has none).
struct DisketteEntries {
  std::vector<CatalogRecord> records;
  bool hasLabelRecord() const { return !records.empty() && records.back().isVolumeLabelRecord(); }
  // The 11 bytes of the label record's label field; "" without one.
  std::string label() const;
  // The file records (all but the label record).
  size_t fileCount() const { return records.size() - (hasLabelRecord() ? 1 : 0); }
};

// The key two diskettes are compared by: each file record's name, extension,
// size, date and time (the stored text), in sorted order.
std::string fileEntriesKey(const DisketteEntries& diskette);

class CatalogDiskettes {
 public:
  // The counted entries of a catalog, split into diskettes in record order.
  explicit CatalogDiskettes(const std::vector<NumberedRecord>& counted);

  size_t size() const { return diskettes_.size(); }
  const DisketteEntries& at(size_t i) const { return diskettes_[i]; }
  // The record number diskette i's label record (or last record) has now.
  int lastRecordOf(size_t i) const;
  // Every entry in record order.
  std::vector<CatalogRecord> allEntries() const;
  size_t entryCount() const { return entries_; }

  // The first diskette (with a label record) that is the same as `read`,
  // whose own label is `ownLabel` (11 bytes, or "" when it has none); nullopt
  // when none is. Found through the keys, whatever the catalog holds: many
  // diskettes with the same files under labels of their own cost no more
  // than as many different ones.
  std::optional<size_t> findSame(const DisketteEntries& read, std::string_view ownLabel) const;
  // The diskettes whose label record carries `label` (11 bytes), in record order.
  std::vector<size_t> withLabel(std::string_view label) const;

  // Adds a diskette behind the last one (it must end with its label record).
  void append(DisketteEntries diskette);
  // Puts `diskette` in the place of diskette i.
  void replace(size_t i, DisketteEntries diskette);

 private:
  // Each key's diskettes (with a label record), in record order.
  using Index = std::unordered_map<std::string, std::vector<size_t>>;
  enum class Key { FilesAndLabel, Files, Label };
  static std::string keyOf(Key key, const DisketteEntries& d);
  // The index by `key`, made at its first use (a scan of labelled diskettes
  // never needs the other two), then kept up to date.
  const Index& indexBy(Key key) const;
  void index(size_t i);
  void unindex(size_t i);

  std::vector<DisketteEntries> diskettes_;
  // By file entries key then the label's 11 bytes, by file entries key, by label.
  mutable std::optional<Index> indexes_[3];
  size_t entries_ = 0;
};

// How the files of a diskette changed between two readings, paired by name
// and extension.
struct FileChange {
  CatalogRecord before;  // as catalogued
  CatalogRecord now;     // as read
};
struct DisketteChanges {
  std::vector<CatalogRecord> added;    // on the diskette now, not catalogued
  std::vector<CatalogRecord> removed;  // catalogued, no longer on it
  std::vector<FileChange> changed;     // on both, size, date or time differ
  size_t unchanged = 0;
  bool none() const { return added.empty() && removed.empty() && changed.empty(); }
  // Files still on the diskette (changed or not).
  size_t kept() const { return changed.size() + unchanged; }
};
DisketteChanges compareFiles(const DisketteEntries& catalogued, const DisketteEntries& read);

// The entries that take the place of `catalogued` for the diskette as `read`
// now (same label): the file records of `read` in its order, each file still
// on it (same name and extension) keeping its catalogued mark and its four
// user fields; then the label record with the new file count and byte total,
// keeping its mark and user fields.
DisketteEntries updatedEntries(const DisketteEntries& catalogued, const DisketteEntries& read);

// "WORK", or "(no label)" for a blank one, in UTF-8.
std::string shownLabel(std::string_view label);
// "COMMAND.COM", "READ", "GAMES (directory)" from a file record, in UTF-8.
std::string shownFileName(const CatalogRecord& file);

}  // namespace dk

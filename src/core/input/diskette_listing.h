#pragma once
// What a diskette contributes to a catalog, from its root directory alone:
// the entries the directory scan lists (per operating system version), its
// volume label, and the catalog records built from them. Pure: bytes in,
// entries and records out. The read-directories command and the batch scan
// both go through these functions, so that both write the same records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "text/text.h"

namespace dk {

// The operating system version the directory scan behaves as, unless a
// platform reports another.
constexpr int kDefaultDosMajorVersion = 3;

struct ListedEntry {
  std::string name;  // 12-character entry name text: "COMMAND .COM", "GAMES   ....", "READ    .   "
  uint32_t size = 0;
  uint16_t date = 0;  // raw FAT date word
  uint16_t time = 0;  // raw FAT time word
};

struct DisketteListing {
  std::vector<ListedEntry> entries;  // in directory order
  // The 11 bytes of the volume-label entry as stored; empty when the scan
  // finds none (or, before version 2, does not look for one).
  std::string label;
  // No free slot (deleted or never used) and no label entry to rename: a
  // label cannot be written. Hidden and system entries count.
  bool rootFull = false;
};

// The entries and label of the root directory `root` (whole 32-byte slots),
// as the directory search of DOS `osMajorVersion` returns them:
// - from version 2: normal files (read-only and archive ones too) and
//   subdirectories, not hidden or system files; a subdirectory's extension
//   part is "..."; the label is looked for;
// - before version 2: normal files only, named by their 8 + 3 bytes joined
//   by "."; the label is looked for only when no file is listed.
// An entry whose name begins with a blank is listed with "?" there, so that
// no entry can pass for the volume-label marker. Names keep their bytes.
DisketteListing listRootDirectory(std::span<const uint8_t> root, int osMajorVersion);

// Puts `label` (11 bytes) over characters 1 to 11 of `diskLabel` ("*" and
// eleven blanks before the scan), as the scan reports a label; nothing when
// `label` is empty.
void overlayDiskLabel(std::string& diskLabel, std::string_view label);

// Whether `diskLabel` names a label: the read-directories command takes a
// "*" left in it as "no label on the diskette".
bool diskLabelFound(std::string_view diskLabel);

// The label the diskette gives the catalog: the scan's label overlaid on
// "*" and eleven blanks, fitted to 11 characters; "" when diskLabelFound
// says there is none.
std::string catalogLabelOf(const DisketteListing& listing);

// A label as typed for a diskette: upper case (upcaseEntry), then only the
// characters A-Z and 0-9 in their order, every other one (blanks included)
// dropped. May be empty.
std::string filterTypedLabel(std::string_view typed);

// The catalog entries of one diskette: a file record for each entry in
// order (name characters 1-8, extension characters 10-12 of the entry name
// text), then the volume-label record with the file count and the byte total
// (a 32-bit sum). `label` is fitted to 11 characters.
std::vector<CatalogRecord> disketteEntries(const std::vector<ListedEntry>& entries, std::string_view label);

}  // namespace dk

#pragma once
// What every catalog file must be, whatever happened to the program that
// wrote it, checked with nothing but the file's bytes (tests, fuzz targets):
//
// - whole 87-byte records;
// - the header's three count fields are decimal numbers (blanks, then digits)
//   and labels + file names = total, at most kMaxTotalCount;
// - records 2 .. total + 1 are entries: whole, ending in a carriage return,
//   none an end record; the header's label and file-name counts equal the
//   entries of each kind;
// - the record at total + 2 is the end record (or, where leftovers are
//   allowed, whole entries up to an end record: an append stopped by a kill);
// - optionally, each diskette is a run of file records followed by its own
//   volume-label record, which carries the run's label and its length.
//
// An empty file, and the header of an empty catalog alone, are catalogs of no entries.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"

namespace dk {

struct CatalogShape {
  bool allowLeftovers = false;  // entries of an unfinished append may stand before the end record
  bool diskettes = false;       // the entries are whole diskettes, as read directories writes them
};

struct CatalogCheck {
  std::string problem;  // empty when every invariant holds
  HeaderCounts counts;
  std::vector<std::string> entries;  // records 2 .. total + 1, 87 bytes each
  bool ok() const { return problem.empty(); }
};

CatalogCheck checkCatalog(std::string_view bytes, CatalogShape shape = {});

// A host file's whole contents; "" (and *exists false) when it cannot be read.
std::string readHostFile(const std::string& path, bool* exists = nullptr);

}  // namespace dk

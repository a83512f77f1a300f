#pragma once
// A whole catalog made from the bytes of a .DTA file: one file record per
// line that describes a file, one volume-label record after each run of
// lines that name the same diskette, the end record and the header. Pure:
// bytes in, records out; the conversion command writes and shows them.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"

namespace dk {

struct DtaCatalog {
  // The complete catalog file in record order: record 1 (the header), the
  // entries, the end record. records.size() == counts.totalCount + 2.
  std::vector<CatalogRecord> records;
  HeaderCounts counts;
  int linesRead = 0;  // lines of the file read, the skipped ones included
  int linesCut = 0;   // lines longer than kDtaLineLimit, cut to it
  // Set when a line that describes a file would have carried the catalog past
  // kMaxTotalCount entries: the conversion stopped before it, at this line.
  int stoppedAtLine = 0;
  std::string lastDiskName;  // the 8-character name of the last diskette; "" when none
};

// Converts a .DTA file. Diskettes follow one another in the order of their
// runs of lines; a name that comes back after another begins a new diskette.
// Skipped lines (remarks, no file name, no diskette name) neither add a
// record nor end a run. The byte total of a diskette is the sum of its files'
// sizes; its volume-label record keeps the total's last six digits.
// The result never holds more than kMaxTotalCount entries: the conversion
// stops before the first line whose file record, with the volume-label record
// its diskette needs, would not fit, and closes the diskette it was on.
DtaCatalog convertDta(std::string_view bytes);

}  // namespace dk

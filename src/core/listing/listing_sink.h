#pragma once
// The one shape every listing output takes: lines, page breaks, an end.
//
// The listings are pure line builders (entry_line.h, filename_listing.h,
// volume_label_listing.h) that write ListingLines to a ListingSink, with the
// page headings and page breaks of paper kept by the paginator (listing.h).
// A sink only carries lines to its device: the screen sink draws them in the
// scrolling rows, the printer sink turns them into the dot-matrix byte
// stream. Printer control codes live in the printer sink and nowhere else.
//
// A line says what it is (its kind) and which catalog records it shows, so a
// sink that is not text (CSV, JSON) can take the entry lines' records and
// leave the rest, and a PDF sink can set the paper lines as they are.
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "platform/status.h"

namespace dk {

// The layout lines are built for: the screen (an entry on two lines, marked
// entries in reverse video, no pages) or paper (an entry on one line of 95
// characters, three-wide forms, page headings and 60-line pages).
enum class LineForm { Screen, Paper };

enum class LineKind {
  Text,         // any other line: empty lines, notes
  PageHeading,  // the three lines at the top of a printed page
  Entry,        // one entry in the one-wide layout (on the screen, either of its two lines)
  SameLabel,    // "Same Volume Label on 2 or more diskettes" (and its three-wide form)
  GroupHeader,  // three-wide volume-label listing: the diskette's line, or a shared label's line
  Cells,        // a three-wide row of file cells
  Totals,       // "Number filenames listed ..."
};

// Columns (0-based, from `from`, `length` of them) shown in reverse video on the screen.
struct ReverseSpan {
  int from = 0;
  int length = 0;
  bool operator==(const ReverseSpan&) const = default;
};

// A catalog entry as a listing shows it: the record and its record number in
// the catalog file (0 for a record given without one).
struct ListedRecord {
  CatalogRecord record;
  int number = 0;
};

struct ListingLine {
  std::string text;  // 8-bit PC characters, without a line end
  LineKind kind = LineKind::Text;
  std::vector<ReverseSpan> reverse;   // screen only; paper ignores it
  std::vector<ListedRecord> records;  // the entries the line shows, left to right
};

class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual LineForm form() const = 0;
  // Makes the device ready for a listing (the printer gets its mode code).
  // False when it is not ready; the sink is then closed again.
  virtual bool begin() = 0;
  // Writes one line and ends it. False when the device failed.
  virtual bool write(const ListingLine& line) = 0;
  // Paper: the rest of the sheet is skipped. Nothing on the screen.
  virtual bool pageBreak() = 0;
  // The end of a listing (the printer is reset), then the device is closed.
  // False when the device failed or reports a failure at its close.
  virtual bool finish() = 0;
  // Closes the device without finishing the listing.
  virtual void close() = 0;
  // Why the device last failed, where it said; ok when it did not.
  virtual Status failure() const { return Status::ok(); }
};

}  // namespace dk

#pragma once
// The volume-label listing (menu command V): the catalog in volume-label
// order, diskette by diskette, from index position 2 (1 is the header).
//
// One wide (screen, or paper): every entry through the entry line, label
// records and file records alike; on paper a new page once 60 or more lines
// stand on the page.
//
// Three wide (paper): each diskette as a group. A group is the diskette's
// volume-label record, any further volume-label records of the same label
// (diskettes that share it: their line and the note " - maximum of 112
// filenames listed"), and the file records of that label that follow them,
// at most the count the label records store and never more than 112 shown.
// The collection never reads into another label's records, so no file is
// listed under the wrong diskette when a stored count is larger than the
// files that remain (after an erase). Printed: the group header line, then
// rows of three 35-character cells filled column by column.
// A file record where a volume-label record was expected (a stored count
// smaller than the files) is shown on the screen as "Expected >    DISK   <
// found" and the record, and skipped.
//
// Both stop early when the user abandons the listing (listingAborted). The
// totals are the caller's (writeTotals).
#include <string>

#include "listing/listing.h"

namespace dk {

// The 35-character three-wide cell: fileName "." fileExt, sizeText, the date
// and time columns of the entry line.
std::string groupCell(const CatalogRecord& r);

// The listing body, one or three wide as l.state.threeWide says.
// Requires: the sort index in volume-label order for l.counts.
void volumeLabelListing(Listing& l);

}  // namespace dk

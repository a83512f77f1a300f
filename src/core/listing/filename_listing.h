#pragma once
// The filename listing (menu command F): every file record in file-name
// order. In filename order the file records stand at index positions
// labelCount + 2 to totalCount + 1; the n-th file is at labelCount + 1 + n.
//
// One wide (screen, or paper): each entry through the entry line; on paper a
// new page once 60 or more lines stand on the page.
// Three wide (paper): blocks of at most 180 files, 60 rows of three cells
// filled column by column; a new page after each block of exactly 60 rows.
//
// Both stop early when the user abandons the listing (listingAborted). The
// totals are the caller's (writeTotals).
#include <string>

#include "listing/listing.h"

namespace dk {

// The 43-character three-wide cell: fileName "." fileExt, the 5-character
// size column, dateText and timeText as stored, volumeLabel.
std::string fileNameCell(const CatalogRecord& r);

// The listing body, one or three wide as l.state.threeWide says.
// Requires: the sort index in filename order for l.counts.
void fileNameListing(Listing& l);

}  // namespace dk

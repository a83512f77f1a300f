#pragma once
// The one-wide entry line: one catalog entry, file record or volume-label
// record, with all its fields. On paper it is one line of 95 characters:
//
//   columns  1-8 fileName, 9 ".", 10-12 fileExt, 14-18 size, 20-27 date,
//            29-34 time, 36-46 volumeLabel, 48-49 categoryCode,
//            51-78 description, 79-86 partOf, 88-95 origin
//
// A volume-label record shows "    DISK" and blanks in 1-12, its byte total
// in 14-19 and its file count in 22-27. On the screen the line stops after
// the description (and one blank) and partOf and origin stand on a second
// line under the description; a marked entry ("D") is in reverse video.
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "listing/listing.h"

namespace dk {

// The columns of the entry line.
// File record: the last 5 characters of sizeText when its value is below
// 99,999, else "#" and the last 4. Volume-label record: all 6 characters.
std::string sizeColumn(const CatalogRecord& r);
// File record: dateText as MM-DD-YY (8 characters). Volume-label record: a
// blank and dateText (the file count), 7 characters.
std::string dateColumn(const CatalogRecord& r);
// File record: timeText as hh:mmA (6 characters). Volume-label record: 6 blanks.
std::string timeColumn(const CatalogRecord& r);

// The lines of one entry in the one-wide layout: one for paper, two for the
// screen (marked entries with their reverse-video spans). The lines carry the
// record with `number`, its record number.
std::vector<ListingLine> entryLines(const CatalogRecord& r, LineForm form, int number = 0);

// Writes one entry to the listing's output: first the same-label line when a
// volume-label record follows another (not while describing; it counts one
// printed line), then the entry lines; previousEntryName becomes the entry's
// name. Unless describing, the keys are polled afterwards (listingAborted
// tells whether the user abandoned the listing).
void writeEntry(Listing& l, const ListedRecord& entry);

}  // namespace dk

#pragma once
// Where a listing goes and how far it has come.
#include <string>

namespace dk {

struct ListingState {
  bool toPrinter = false;         // true while a listing goes to the printer; the main menu clears it
  bool threeWide = false;         // three entries per printed line (printer only)
  bool listingAborted = false;    // the listing is to stop and go to its totals
  std::string listingDate;        // MM-DD-YYYY at the start of the listing
  std::string listingTime;        // HH:MM:SS at the start of the listing
  int pageNumber = 0;             // raised by each printed page heading
  int linesOnPage = 0;            // lines printed since the last page heading
  int headingIndent = 13;         // 13 for one entry per line, 28 for three
  std::string previousEntryName;  // entryName the entry line showed last; "" at the start
};

}  // namespace dk

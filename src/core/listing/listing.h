#pragma once
// One listing in progress, without the program around it: what it reads (the
// host), where it writes (the sink), and the paginator that keeps printed
// pages: a heading at the top of each page and a new page once 60 lines or
// more stand on it. The listing bodies are written against this, so a test,
// the interactive command and a batch command can all run them.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "frame/listing_state.h"
#include "listing/listing_sink.h"

namespace dk {

// What a listing asks of the world around it.
class ListingHost {
 public:
  virtual ~ListingHost() = default;
  // The record whose number the sort index holds at `position`, with that number.
  virtual ListedRecord recordAt(int position) = 0;
  // The keyboard control after an entry or a row: false when the user
  // abandons the listing.
  virtual bool keepGoing() = 0;
  // A line for the person at the screen, never on the listing output.
  virtual void screenLine(std::string_view text) = 0;
  // The status line on the screen's last row.
  virtual void showStatus() = 0;
  // The listing output failed while the listing ran, for the reason `why`
  // (the sink's failure()). Does not return.
  [[noreturn]] virtual void outputFailed(const Status& why) = 0;
};

// Lines a printed page holds below its heading before the next page starts.
constexpr int kLinesPerPage = 60;

struct Listing {
  ListingHost& host;
  ListingSink& out;
  ListingState& state;          // threeWide, listingAborted, pages, previousEntryName
  HeaderCounts counts;          // the catalog's header counts
  std::string catalogFileName;  // "B:DKEEPFIL.ABC ", for the page heading
  bool describing = false;      // description entry: no key polls, no same-label line
  std::string sameLabelNote = "Same Volume Label on 2 or more diskettes";

  bool paper() const { return out.form() == LineForm::Paper; }
  // The last index position the listing may read: totalCount + 1.
  int indexCount() const { return counts.totalCount + 1; }
};

// Writes a line to the output; a failed device goes to host.outputFailed().
void emit(Listing& l, const ListingLine& line);
void emit(Listing& l, std::string text, LineKind kind = LineKind::Text);

// The keyboard control after an entry or a row (nothing while describing):
// false when the user abandons the listing, which sets listingAborted.
bool keepGoing(Listing& l);

// The three heading lines of printed page `pageNumber`: the catalog's name,
// the title with date and time, "Page" and the number, an empty line.
std::vector<std::string> pageHeadingLines(std::string_view catalogFileName, bool threeWide,
                                          std::string_view date, std::string_view time, int pageNumber);

// Paper only (the screen has no pages): the next page's heading, which sets
// linesOnPage to 0.
void pageHeading(Listing& l);
// Paper only: a page break, then the heading.
void newPage(Listing& l);
// Paper only: `lines` more lines stand on the page.
void countLines(Listing& l, int lines);
// Paper only: a new page when the page holds 60 lines or more. (At 60 or
// more, not at exactly 60: a same-label line can carry the count from 59 to 61.)
void newPageWhenFull(Listing& l);

// The empty line and "Number filenames listed 123  diskettes 10  total 133 ".
void writeTotals(Listing& l);

}  // namespace dk

#include "listing/listing.h"

#include <utility>

namespace dk {

namespace {

std::string number(long value) { return numberToText(value) + " "; }

}  // namespace

void emit(Listing& l, const ListingLine& line) {
  if (!l.out.write(line)) l.host.outputFailed(l.out.failure());
}

void emit(Listing& l, std::string text, LineKind kind) {
  ListingLine line;
  line.text = std::move(text);
  line.kind = kind;
  emit(l, line);
}

bool keepGoing(Listing& l) {
  if (l.describing || l.host.keepGoing()) return true;
  l.state.listingAborted = true;
  return false;
}

std::vector<std::string> pageHeadingLines(std::string_view catalogFileName, bool threeWide,
                                          std::string_view date, std::string_view time, int pageNumber) {
  const std::string indent(threeWide ? 28 : 13, ' ');
  return {std::string(catalogFileName) + indent + "DIRKEEP FILE DIRECTORY " + std::string(date) + " " +
              std::string(time),
          indent + "Page" + number(pageNumber), ""};
}

void pageHeading(Listing& l) {
  if (!l.paper()) return;
  ListingState& s = l.state;
  ++s.pageNumber;
  s.headingIndent = s.threeWide ? 28 : 13;
  for (std::string& text :
       pageHeadingLines(l.catalogFileName, s.threeWide, s.listingDate, s.listingTime, s.pageNumber))
    emit(l, std::move(text), LineKind::PageHeading);
  s.linesOnPage = 0;
}

void newPage(Listing& l) {
  if (!l.paper()) return;
  if (!l.out.pageBreak()) l.host.outputFailed(l.out.failure());
  pageHeading(l);
}

void countLines(Listing& l, int lines) {
  if (l.paper()) l.state.linesOnPage += lines;
}

void newPageWhenFull(Listing& l) {
  if (l.paper() && l.state.linesOnPage >= kLinesPerPage) newPage(l);
}

void writeTotals(Listing& l) {
  emit(l, "");
  emit(l,
       "Number filenames listed" + number(l.counts.filenameCount) + " diskettes" +
           number(l.counts.labelCount) + " total" + number(l.counts.totalCount),
       LineKind::Totals);
}

}  // namespace dk

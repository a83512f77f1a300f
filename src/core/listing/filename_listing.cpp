#include "listing/filename_listing.h"

#include <algorithm>

#include "listing/entry_line.h"

namespace dk {

namespace {

constexpr int kBlockFiles = 180;  // 60 rows of 3 cells
constexpr int kBlockRows = 60;
constexpr int kCellWidth = 43;

void oneWide(Listing& l) {
  const int last = l.indexCount();
  for (int position = l.counts.labelCount + 2; position <= last; ++position) {
    writeEntry(l, l.host.recordAt(position));
    if (l.state.listingAborted || !keepGoing(l)) return;
    countLines(l, 1);
    newPageWhenFull(l);
  }
}

void threeWide(Listing& l) {
  // The files the index holds: a header that counts more file records than
  // entries never sends a position past the index.
  const int files =
      std::clamp<int>(l.counts.filenameCount, 0, std::max(0, l.indexCount() - 1 - l.counts.labelCount));
  const int blocks = (files + kBlockFiles - 1) / kBlockFiles;
  for (int b = 1; b <= blocks; ++b) {
    const int a = (b - 1) * kBlockFiles + 1;
    const int z = std::min(kBlockFiles * b, files);
    const int rows = (z - a + 1 + 2) / 3;
    for (int k = 0; k < rows; ++k) {
      ListingLine line;
      line.kind = LineKind::Cells;
      for (int column = 0; column < 3; ++column) {
        const int file = a + column * rows + k;
        if (column > 0) line.text += ' ';
        if (file > files) {
          line.text += std::string(kCellWidth, ' ');
          continue;
        }
        line.records.push_back(l.host.recordAt(l.counts.labelCount + 1 + file));
        line.text += fileNameCell(line.records.back().record);
      }
      emit(l, line);
      if (!keepGoing(l)) return;
    }
    if (rows == kBlockRows) newPage(l);
  }
}

}  // namespace

std::string fileNameCell(const CatalogRecord& r) {
  return r.text(field::fileName) + "." + r.text(field::fileExt) + " " + sizeColumn(r) + " " +
         r.text(field::dateText) + " " + r.text(field::timeText) + " " + r.text(field::volumeLabel);
}

void fileNameListing(Listing& l) {
  l.host.showStatus();
  if (l.state.threeWide && l.paper())
    threeWide(l);
  else
    oneWide(l);
}

}  // namespace dk

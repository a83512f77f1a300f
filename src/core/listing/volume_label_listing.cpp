#include "listing/volume_label_listing.h"

#include <optional>
#include <vector>

#include "listing/entry_line.h"

namespace dk {

namespace {

constexpr int kMostShown = 112;  // files one group shows
constexpr int kCells = 114;      // three full columns of 38
constexpr int kCellWidth = 35;

void oneWide(Listing& l) {
  for (int position = 2; position <= l.indexCount(); ++position) {
    writeEntry(l, l.host.recordAt(position));
    if (l.state.listingAborted) return;
    countLines(l, 1);
    newPageWhenFull(l);
  }
  l.state.listingAborted = true;
}

// The label line of a volume-label record: volumeLabel, dateText (its file
// count), sizeText (its bytes), categoryCode, description.
std::string labelLine(const CatalogRecord& r) {
  return r.text(field::volumeLabel) + " " + r.text(field::dateText) + " " + r.text(field::sizeText) + " " +
         r.text(field::categoryCode) + " " + r.text(field::description);
}

struct Group {
  ListedRecord header;  // the volume-label record that opens the group
  int count = 0;        // the files the group shows
  std::vector<std::string> cells = std::vector<std::string>(kCells, std::string(kCellWidth, ' '));
  std::vector<std::optional<ListedRecord>> files = std::vector<std::optional<ListedRecord>>(kCells);
};

class ThreeWide {
 public:
  explicit ThreeWide(Listing& l) : l_(l) {}

  void run() {
    while (!l_.state.listingAborted) {
      Group g;
      if (!collect(g)) {
        l_.state.listingAborted = true;
        break;
      }
      print(g);
    }
  }

 private:
  bool beyondIndex() const { return next_ > l_.indexCount(); }

  // The next group from `next_` on; false when the index ends first.
  bool collect(Group& g) {
    for (;;) {
      if (beyondIndex()) return false;
      g.header = l_.host.recordAt(next_++);
      const CatalogRecord& header = g.header.record;
      if (header.isVolumeLabelRecord()) break;
      l_.host.screenLine("Expected >" + std::string(kVolumeRecordMarker) + "< found" +
                         std::string(header.bytes.data(), header.bytes.size()));
    }
    const std::string_view label = g.header.record.view(field::volumeLabel);
    int count = textToNumber(g.header.record.view(field::dateText));
    int k = 1;
    int filled = 0;  // the last cell filled: the group shows this many
    while (k <= count && !beyondIndex()) {
      const ListedRecord listed = l_.host.recordAt(next_);
      const CatalogRecord& r = listed.record;
      if (r.view(field::volumeLabel) != label) break;  // another diskette's records: not this group's
      ++next_;
      if (k > kMostShown) {
        ++k;
        continue;
      }
      if (r.isVolumeLabelRecord()) {
        count += textToNumber(r.view(field::dateText));
        emit(l_, labelLine(r) + "  ", LineKind::GroupHeader);
        l_.host.screenLine("");
        emit(l_, l_.sameLabelNote + " - maximum of 112 filenames listed", LineKind::SameLabel);
        countLines(l_, 2);
        k = 1;
        continue;
      }
      g.cells[static_cast<size_t>(k - 1)] = groupCell(r);
      g.files[static_cast<size_t>(k - 1)] = listed;
      filled = k;
      ++k;
    }
    // All the stored count when the files were there (at most 112), else as far as they went.
    g.count = filled;
    return true;
  }

  void print(const Group& g) {
    l_.host.showStatus();
    ListingLine header;
    header.text = labelLine(g.header.record);
    header.kind = LineKind::GroupHeader;
    header.records = {g.header};
    emit(l_, header);
    countLines(l_, 1);
    const int rows = (g.count + 2) / 3;
    for (int i = 1; i <= rows; ++i) {
      ListingLine line;
      line.kind = LineKind::Cells;
      for (int column = 0; column < 3; ++column) {
        const auto cell = static_cast<size_t>(i + column * rows - 1);
        line.text += std::string(column == 0 ? 8 : 5, ' ') + g.cells[cell];
        if (g.files[cell]) line.records.push_back(*g.files[cell]);
      }
      emit(l_, line);
      if (!keepGoing(l_)) return;
      countLines(l_, 1);
      newPageWhenFull(l_);
    }
  }

  Listing& l_;
  int next_ = 2;
};

}  // namespace

std::string groupCell(const CatalogRecord& r) {
  return r.text(field::fileName) + "." + r.text(field::fileExt) + " " + r.text(field::sizeText) + " " +
         dateColumn(r) + " " + timeColumn(r);
}

void volumeLabelListing(Listing& l) {
  if (l.state.threeWide && l.paper())
    ThreeWide(l).run();
  else
    oneWide(l);
}

}  // namespace dk

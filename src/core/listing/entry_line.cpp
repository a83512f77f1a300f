#include "listing/entry_line.h"

namespace dk {

namespace {

constexpr int kFirstScreenLine = 79;  // the paper line up to the description, and one blank
constexpr int kPartOfColumn = 50;     // partOf on the screen's second line (0-based)

// The value of sizeText: blanks skipped, then its digits (six at most, so
// it needs more than the 16 bits of a count).
long sizeValue(std::string_view text) {
  size_t at = text.find_first_not_of(' ');
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
  return value;
}

}  // namespace

std::string sizeColumn(const CatalogRecord& r) {
  const std::string_view size = r.view(field::sizeText);
  if (r.isVolumeLabelRecord()) return std::string(size);
  if (sizeValue(size) < 99999) return std::string(size.substr(1));
  return "#" + std::string(size.substr(2));
}

std::string dateColumn(const CatalogRecord& r) {
  const std::string_view d = r.view(field::dateText);
  if (r.isVolumeLabelRecord()) return " " + std::string(d);
  return std::string(d.substr(0, 2)) + "-" + std::string(d.substr(2, 2)) + "-" + std::string(d.substr(4, 2));
}

std::string timeColumn(const CatalogRecord& r) {
  if (r.isVolumeLabelRecord()) return std::string(6, ' ');
  const std::string_view t = r.view(field::timeText);
  return std::string(t.substr(0, 2)) + ":" + std::string(t.substr(2, 3));
}

std::vector<ListingLine> entryLines(const CatalogRecord& r, LineForm form, int number) {
  const ListedRecord listed{r, number};
  const bool label = r.isVolumeLabelRecord();
  std::string text = r.text(field::fileName) + (label ? " " : ".") + r.text(field::fileExt) + " " +
                     sizeColumn(r) + " " + dateColumn(r) + " " + timeColumn(r) + " " +
                     r.text(field::volumeLabel) + " " + r.text(field::categoryCode) + " " +
                     r.text(field::description);
  const std::string tail = r.text(field::partOf) + " " + r.text(field::origin);
  if (form == LineForm::Paper) return {ListingLine{text + tail, LineKind::Entry, {}, {listed}}};

  const bool marked = r.bytes[0] == 'D';
  ListingLine first{text + " ", LineKind::Entry, {}, {listed}};
  ListingLine second{std::string(kPartOfColumn, ' ') + tail, LineKind::Entry, {}, {listed}};
  if (marked) {
    first.reverse.push_back({0, kFirstScreenLine});
    // The reverse group reaches one blank either side of partOf and origin; the line fills 80 columns.
    second.text = std::string(kPartOfColumn - 1, ' ') + " " + tail + " " + std::string(12, ' ');
    second.reverse.push_back({kPartOfColumn - 1, static_cast<int>(tail.size()) + 2});
  }
  return {first, second};
}

void writeEntry(Listing& l, const ListedRecord& entry) {
  const CatalogRecord& r = entry.record;
  const std::string name = r.text(field::entryName);
  if (r.isVolumeLabelRecord() && l.state.previousEntryName == kVolumeRecordMarker && !l.describing) {
    emit(l, l.sameLabelNote, LineKind::SameLabel);
    countLines(l, 1);
  }
  l.state.previousEntryName = name;
  for (const ListingLine& line : entryLines(r, l.out.form(), entry.number)) emit(l, line);
  keepGoing(l);
}

}  // namespace dk

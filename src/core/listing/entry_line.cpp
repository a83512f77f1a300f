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
  const std::string_view d = r.view(field::dateText);  // six characters: " 10585"
  if (r.isVolumeLabelRecord()) return std::string(1, ' ').append(d);
  // "MM-DD-YY", the dashes between the date text's pairs.
  std::string column(8, ' ');
  std::copy(d.begin(), d.begin() + 2, column.begin());
  column[2] = '-';
  std::copy(d.begin() + 2, d.begin() + 4, column.begin() + 3);
  column[5] = '-';
  std::copy(d.begin() + 4, d.begin() + 6, column.begin() + 6);
  return column;
}

std::string timeColumn(const CatalogRecord& r) {
  std::string column(6, ' ');
  if (r.isVolumeLabelRecord()) return column;
  const std::string_view t = r.view(field::timeText);  // five characters: " 305P"
  std::copy(t.begin(), t.begin() + 2, column.begin());
  column[2] = ':';
  std::copy(t.begin() + 2, t.begin() + 5, column.begin() + 3);
  return column;
}

std::vector<ListingLine> entryLines(const CatalogRecord& r, LineForm form, int number) {
  const ListedRecord listed{r, number};
  const bool label = r.isVolumeLabelRecord();
  // Built in one string, a field at a time: a line of every listing goes through here.
  std::string text;
  text.reserve(kRecordLength + 8);
  text.append(r.view(field::fileName))
      .append(label ? " " : ".")
      .append(r.view(field::fileExt))
      .append(" ")
      .append(sizeColumn(r))
      .append(" ")
      .append(dateColumn(r))
      .append(" ")
      .append(timeColumn(r))
      .append(" ")
      .append(r.view(field::volumeLabel))
      .append(" ")
      .append(r.view(field::categoryCode))
      .append(" ")
      .append(r.view(field::description));
  if (form == LineForm::Paper) {
    text.append(r.view(field::partOf)).append(" ").append(r.view(field::origin));
    return {ListingLine{std::move(text), LineKind::Entry, {}, {listed}}};
  }
  std::string tail;
  tail.reserve(field::partOf.width + 1 + field::origin.width);
  tail.append(r.view(field::partOf)).append(" ").append(r.view(field::origin));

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

#include "catalog/catalog_record.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dk {

void CatalogRecord::blank() { bytes.fill(' '); }

void CatalogRecord::setLeft(Field f, std::string_view text) {
  size_t n = std::min(text.size(), static_cast<size_t>(f.width));
  char* start = bytes.data() + f.offset;
  std::memcpy(start, text.data(), n);
  std::memset(start + n, ' ', static_cast<size_t>(f.width) - n);
}

void CatalogRecord::setRight(Field f, std::string_view text) {
  size_t n = std::min(text.size(), static_cast<size_t>(f.width));
  char* start = bytes.data() + f.offset;
  size_t pad = static_cast<size_t>(f.width) - n;
  std::memset(start, ' ', pad);
  std::memcpy(start + pad, text.data(), n);
}

namespace {

std::string lastChars(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }

std::string rightIn(const std::string& s, size_t width) {
  std::string tail = lastChars(s, width);
  return std::string(width - tail.size(), ' ') + tail;
}

struct DateParts {
  std::string month, day, year;
};
DateParts dateParts(uint16_t w) {
  int day = w & 0x1F;
  int month = (w >> 5) & 0x0F;
  int year = 80 + (w >> 9);
  return {lastChars(numberToText(month), 2), lastChars(numberToText(day + 100), 2),
          lastChars(numberToText(year + 100), 2)};
}

struct TimeParts {
  int hour;  // 12-hour clock
  std::string minutes;
  char suffix;
};
TimeParts timeParts(uint16_t w) {
  int h = w >> 11;
  int m = (w >> 5) & 0x3F;
  char suffix = h > 11 ? 'P' : 'A';
  if (h > 12) h -= 12;
  return {h, lastChars(numberToText(m + 100), 2), suffix};
}

bool noTime(uint16_t w) { return (w >> 11) + ((w >> 5) & 0x3F) == 0; }

}  // namespace

std::string sizeText(uint32_t size) { return lastChars("      " + numberToText(size), 6); }

std::string dateText(uint16_t w) {
  if (w == 0) return std::string(6, ' ');
  DateParts d = dateParts(w);
  return d.month + d.day + d.year;
}

std::string timeText(uint16_t w) {
  if (noTime(w)) return std::string(5, ' ');
  TimeParts t = timeParts(w);
  return rightIn(numberToText(t.hour) + t.minutes + t.suffix, 5);
}

std::string displayDate(uint16_t w) {
  if (w == 0) return std::string(8, ' ');
  DateParts d = dateParts(w);
  return d.month + "-" + d.day + "-" + d.year;
}

std::string displayTime(uint16_t w) {
  if (noTime(w)) return std::string(6, ' ');
  TimeParts t = timeParts(w);
  return rightIn(numberToText(t.hour) + ":" + t.minutes + t.suffix, 6);
}

static CatalogRecord blankRecord() {
  CatalogRecord r;
  r.blank();
  r.bytes[field::recordEnd.offset] = '\r';
  return r;
}

CatalogRecord fileRecord(std::string_view fileName, std::string_view fileExt, uint32_t size,
                         uint16_t dateWord, uint16_t timeWord, std::string_view volumeLabel) {
  CatalogRecord r = blankRecord();
  r.setLeft(field::fileName, fileName);
  r.setLeft(field::fileExt, fileExt);
  // No DOS name begins with a blank: a name that would read as the
  // volume-label marker keeps a "?" in its first place instead.
  if (r.isVolumeLabelRecord()) r.bytes[field::fileName.offset] = '?';
  r.setLeft(field::sizeText, sizeText(size));
  r.setLeft(field::dateText, dateText(dateWord));
  r.setRight(field::timeText, timeText(timeWord));
  r.setLeft(field::volumeLabel, volumeLabel);
  return r;
}

CatalogRecord volumeLabelRecord(long fileCount, uint32_t byteTotal, std::string_view volumeLabel) {
  CatalogRecord r = blankRecord();
  r.setLeft(field::entryName, kVolumeRecordMarker);
  r.setLeft(field::sizeText, lastChars("      " + numberToText(byteTotal), 6));
  r.setLeft(field::dateText, lastChars("      " + numberToText(fileCount), 6));
  r.setLeft(field::volumeLabel, volumeLabel);
  return r;
}

CatalogRecord endRecord() {
  CatalogRecord r = blankRecord();
  r.bytes[field::markFlag.offset] = '\\';
  r.setLeft(field::entryName, kEndOfFileName);
  return r;
}

CatalogRecord headerRecord(const HeaderCounts& counts) {
  CatalogRecord r = blankRecord();
  r.setRight(field::totalCount, numberToText(counts.totalCount));
  r.setRight(field::labelCount, numberToText(counts.labelCount));
  r.setRight(field::filenameCount, numberToText(counts.filenameCount));
  return r;
}

HeaderCounts readHeaderCounts(const CatalogRecord& header) {
  return {static_cast<int16_t>(textToNumber(header.view(field::labelCount))),
          static_cast<int16_t>(textToNumber(header.view(field::filenameCount))),
          static_cast<int16_t>(textToNumber(header.view(field::totalCount)))};
}

}  // namespace dk

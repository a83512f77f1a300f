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

// The texts below are built in place, byte for byte what the BASIC-style
// string forms gave (" 5" for a month under 10, two digits for day, year and
// minutes, a 12-hour clock); the tests hold them to those forms for every word.
char digit(int n) { return static_cast<char>('0' + n % 10); }

// A number under 100 right-aligned in two places: " 5", "12".
void twoWide(char* at, int n) {
  at[0] = n >= 10 ? digit(n / 10) : ' ';
  at[1] = digit(n);
}

// The last two digits of a number, a leading 0 kept: "05".
void lastTwoDigits(char* at, int n) {
  at[0] = digit(n / 10);
  at[1] = digit(n);
}

struct DateParts {
  int month, day, year;  // year: its last two digits
};
DateParts dateParts(uint16_t w) { return {(w >> 5) & 0x0F, w & 0x1F, (80 + (w >> 9)) % 100}; }

struct TimeParts {
  int hour;  // 12-hour clock (13 to 19 from stray bits above 23)
  int minutes;
  char suffix;
};
TimeParts timeParts(uint16_t w) {
  int h = w >> 11;
  const int m = (w >> 5) & 0x3F;
  const char suffix = h > 11 ? 'P' : 'A';
  if (h > 12) h -= 12;
  return {h, m % 100, suffix};
}

bool noTime(uint16_t w) { return (w >> 11) + ((w >> 5) & 0x3F) == 0; }

}  // namespace

std::string sizeText(uint32_t size) {
  // Right-aligned in six places; a size of seven digits or more keeps its last six.
  char text[6];
  for (int i = 5; i >= 0; --i) {
    text[i] = size > 0 || i == 5 ? digit(static_cast<int>(size % 10)) : ' ';
    size /= 10;
  }
  return std::string(text, 6);
}

std::string dateText(uint16_t w) {
  if (w == 0) return std::string(6, ' ');
  const DateParts d = dateParts(w);
  char text[6];
  twoWide(text, d.month);
  lastTwoDigits(text + 2, d.day);
  lastTwoDigits(text + 4, d.year);
  return std::string(text, 6);
}

std::string timeText(uint16_t w) {
  if (noTime(w)) return std::string(5, ' ');
  const TimeParts t = timeParts(w);
  char text[5];
  twoWide(text, t.hour);
  lastTwoDigits(text + 2, t.minutes);
  text[4] = t.suffix;
  return std::string(text, 5);
}

std::string displayDate(uint16_t w) {
  if (w == 0) return std::string(8, ' ');
  const DateParts d = dateParts(w);
  char text[8];
  twoWide(text, d.month);
  text[2] = '-';
  lastTwoDigits(text + 3, d.day);
  text[5] = '-';
  lastTwoDigits(text + 6, d.year);
  return std::string(text, 8);
}

std::string displayTime(uint16_t w) {
  if (noTime(w)) return std::string(6, ' ');
  const TimeParts t = timeParts(w);
  char text[6];
  twoWide(text, t.hour);
  text[2] = ':';
  lastTwoDigits(text + 3, t.minutes);
  text[5] = t.suffix;
  return std::string(text, 6);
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

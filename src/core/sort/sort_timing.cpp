#include "sort/sort_timing.h"

#include <cstdio>

#include "catalog/catalog_record.h"

namespace dk {

std::string timeOfDayText(const LocalTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

double secondsOfDay(std::string_view hhmmss) {
  auto part = [&](size_t from) { return from < hhmmss.size() ? textToNumber(hhmmss.substr(from, 2)) : 0; };
  return part(0) * 3600.0 + part(3) * 60.0 + part(6);
}

long elapsedSeconds(double start, double end) {
  double elapsed = end - start;
  if (elapsed < 0) elapsed += 86400.0;
  return static_cast<long>(elapsed);
}

namespace {

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string number(long value) { return numberToText(value) + " "; }
std::string minutesSeconds(long seconds) {
  return number(seconds / 60) + "minutes" + number(seconds % 60) + "seconds";
}

}  // namespace

std::string estimateLine(long seconds) {
  return blanks(20) + "Estimated Sort Time" + minutesSeconds(seconds);
}

std::string orderLine(bool volumeLabelOrder) {
  return blanks(30) + "Sort by" + (volumeLabelOrder ? " Volume Label" : " Filename");
}

std::string progressLine(int pass, int passCount, long elapsed) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " %2ld seconds", elapsed % 60);
  return blanks(20) + "Pass" + number(pass) + "of" + number(passCount) + "passes" + number(elapsed / 60) +
         "minutes" + seconds;
}

std::string sortTimeLine(long elapsed) { return blanks(25) + "Sort Time" + minutesSeconds(elapsed); }

}  // namespace dk

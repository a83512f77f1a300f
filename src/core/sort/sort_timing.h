#pragma once
// Times of day as the sort and the listings show and compare them, and the
// sort's screen lines (each with its leading blanks, numbers written as the
// screen writes them: " 4 ").
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dk {

// "HH:MM:SS", 24-hour clock, two digits each.
std::string timeOfDayText(const LocalTime& t);

// The seconds since midnight of "HH:MM:SS": each two-character part read as a
// number (characters 1-2, 4-5, 7-8); a part that is missing or holds no digits counts 0.
double secondsOfDay(std::string_view hhmmss);

// Seconds from `start` to `end`, both seconds of day. A span that passes
// midnight counts the day's change (it never goes negative).
long elapsedSeconds(double start, double end);

// "                    Estimated Sort Time 4 minutes 24 seconds"
std::string estimateLine(long seconds);
// "                              Sort by Filename" / "... Sort by Volume Label"
std::string orderLine(bool volumeLabelOrder);
// "                    Pass 3 of 9 passes 0 minutes  7 seconds": the seconds two places wide.
std::string progressLine(int pass, int passCount, long elapsed);
// "                         Sort Time 0 minutes 1 seconds"
std::string sortTimeLine(long elapsed);

}  // namespace dk

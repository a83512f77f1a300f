#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace dk {

std::string numberToText(long value) {
  char text[24];
  text[0] = value < 0 ? '-' : ' ';
  // The magnitude as unsigned, so that the lowest long has one too.
  const unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  const std::to_chars_result end = std::to_chars(text + 1, text + sizeof text, magnitude);
  return std::string(text, end.ptr);
}

int textToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 100000) value = 100000;  // far beyond any count; stops overflow
  }
  return static_cast<int>(
      std::clamp<long>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

std::string upcaseEntry(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = asciiUpper(c);
  return s;
}

std::string trimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string fitLeft(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

}  // namespace dk

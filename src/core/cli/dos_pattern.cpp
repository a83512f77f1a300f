#include "cli/dos_pattern.h"

#include "text/text.h"

namespace dk {

namespace {

bool endsAName(unsigned char c) {
  static constexpr std::string_view kTerminators = " /\\:;,=+<>|\"[]";
  return c < 32 || c == 127 || kTerminators.find(static_cast<char>(c)) != std::string_view::npos;
}

// One part into its field: characters up to the field's width, "*" filling the rest with "?".
void fill(std::string_view part, char* field, size_t width) {
  size_t i = 0;
  for (char c : part) {
    if (i == width) break;
    if (c == '*') {
      while (i < width) field[i++] = '?';
      break;
    }
    field[i++] = asciiUpper(c);
  }
  while (i < width) field[i++] = ' ';
}

}  // namespace

std::optional<DosPattern> parseDosPattern(std::string_view typed, std::string& problem) {
  if (typed.empty()) {
    problem = "the pattern is empty";
    return std::nullopt;
  }
  for (char c : typed) {
    if (endsAName(static_cast<unsigned char>(c))) {
      problem = "a file name pattern cannot hold '" + std::string(1, c) + "'";
      return std::nullopt;
    }
  }
  const size_t dot = typed.find('.');
  if (dot != std::string_view::npos && typed.find('.', dot + 1) != std::string_view::npos) {
    problem = "a file name pattern has one '.' at most";
    return std::nullopt;
  }
  DosPattern p;
  fill(typed.substr(0, dot), p.fcb.data(), 8);
  fill(dot == std::string_view::npos ? "*" : typed.substr(dot + 1), p.fcb.data() + 8, 3);
  return p;
}

bool dosPatternMatches(const DosPattern& pattern, std::string_view entryName) {
  if (entryName.size() < 11) return false;
  for (size_t i = 0; i < 11; ++i)
    if (pattern.fcb[i] != '?' && pattern.fcb[i] != asciiUpper(entryName[i])) return false;
  return true;
}

}  // namespace dk

#pragma once
// File-name patterns as DOS matches them: the pattern is laid out as a file
// control block (8 name and 3 extension characters, blank-filled), "*" fills
// the rest of its part with "?", and "?" matches any character, a blank
// included, so "GAME?.*" matches GAME.BAS as well as GAME1.BAS. Letters
// match without regard to case. As in the DIR command, a pattern without an
// extension matches any extension ("READ" is "READ.*", "*" is "*.*"); "NAME."
// matches only names without one.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace dk {

struct DosPattern {
  std::array<char, 11> fcb{};  // upper case; '?' matches anything
};

// `typed` (CP437 bytes) as a pattern. nullopt, with `problem` set, for an
// empty pattern, one with a second ".", or one holding a character that
// ends a DOS file name (blank / \ : ; , = + < > | " [ ] or a control character).
std::optional<DosPattern> parseDosPattern(std::string_view typed, std::string& problem);

// Whether the 11 bytes of a catalog entry's entryName (8 name, 3 extension,
// blank-filled) match.
bool dosPatternMatches(const DosPattern& pattern, std::string_view entryName);

}  // namespace dk

#pragma once
// File-name patterns as a modern DIR matches them, over long names and 8.3
// names alike, at any depth of a diskette's tree:
// - `*` matches any run of characters, dots and blanks included; `?` one
//   character, or none at the end of the pattern or before a dot (so `GAME?`
//   matches GAME as well as GAME1, as DOS always did);
// - letters match without regard to case (ASCII letters; other characters as
//   they are);
// - a pattern without a dot also matches the 8.3 name's base alone, whatever
//   its extension (`READ` matches READ.ME, `FILE00*` FILE001.TXT), and one
//   ending in `.*` matches a name without an extension too (`GAME.*` matches
//   GAME); `*` and `*.*` match everything.
// Patterns and names are UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace dk {

class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);

  // Whether the entry named `longName` (UTF-8, "" when it has none) and
  // `shortName` ("NAME.EXT" without blanks, UTF-8) matches.
  bool matches(std::string_view longName, std::string_view shortName) const;

  // The text every match must hold, without regard to case: the longest run
  // of the pattern without `*` or `?` (what an index can look up); "" when
  // there is none.
  const std::string& literal() const { return literal_; }
  // Every such run, in the pattern's order (each one every match holds).
  const std::vector<std::string>& literals() const { return literals_; }
  bool matchesEverything() const { return everything_; }
  // A pattern without `*` or `?`: it matches a name equal to it (without
  // regard to ASCII case), or, when it has no dot, an 8.3 name whose base
  // it is. `text()` is the pattern as given.
  bool isExact() const { return exact_; }
  const std::string& text() const { return text_; }

 private:
  bool matchesWhole(std::string_view name) const;

  std::u32string pattern_;         // folded to upper case
  std::u32string withoutDotStar_;  // the pattern without a final ".*" it ends in
  bool hasDot_ = false;
  bool endsInDotStar_ = false;
  bool everything_ = false;
  bool exact_ = false;
  std::string literal_;
  std::vector<std::string> literals_;
  std::string text_;
};

}  // namespace dk

#include "deep_index/exact_name_lookup.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace dk {

namespace {

constexpr size_t kTrigram = 3;
constexpr size_t kMostTrigrams = 8;  // enough to narrow any name; fewer lists to intersect

// The length in bytes of the well-formed UTF-8 character at s[i] (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0. A name the
// pattern matches holds such a character as the same bytes, which the
// trigram index reads as one character; a malformed byte it may hold
// otherwise, so no trigram spans one.
size_t characterAt(std::string_view s, size_t i) {
  const auto c = static_cast<uint8_t>(s[i]);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The text's runs of well-formed characters, each as its characters.
struct Runs {
  std::vector<std::vector<std::string_view>> runs;
  bool malformed = false;  // a byte of no well-formed character between them
};

Runs runsOf(std::string_view s) {
  Runs r;
  r.runs.emplace_back();
  for (size_t i = 0; i < s.size();) {
    const size_t n = characterAt(s, i);
    if (n == 0) {
      r.malformed = true;
      if (!r.runs.back().empty()) r.runs.emplace_back();
      ++i;
      continue;
    }
    r.runs.back().push_back(s.substr(i, n));
    i += n;
  }
  if (r.runs.back().empty()) r.runs.pop_back();
  return r;
}

// An FTS5 query of trigrams that every name holding each run holds: for each
// run of three characters or more, its trigrams side by side (and its last
// one), ANDed, as a table with detail=none reads them; "" when no run is
// long enough.
std::string trigramsOf(const std::vector<std::vector<std::string_view>>& runs) {
  std::vector<std::string> grams;
  auto add = [&](const std::vector<std::string_view>& run, size_t at) {
    std::string g;
    for (size_t k = at; k < at + kTrigram; ++k) g += run[k];
    if (std::find(grams.begin(), grams.end(), g) == grams.end()) grams.push_back(std::move(g));
  };
  for (const auto& run : runs) {
    if (run.size() < kTrigram) continue;
    for (size_t i = 0; i + kTrigram <= run.size(); i += kTrigram) add(run, i);
    if (run.size() % kTrigram != 0) add(run, run.size() - kTrigram);
  }
  if (grams.size() > kMostTrigrams) {
    // Spread over the name, so that the query still holds each part of it.
    std::vector<std::string> some;
    for (size_t i = 0; i < kMostTrigrams; ++i) some.push_back(grams[i * grams.size() / kMostTrigrams]);
    grams = std::move(some);
  }
  std::string q;
  for (const std::string& g : grams) {
    if (!q.empty()) q += ' ';
    q += '"';
    for (char c : g) {
      if (c == '"') q += '"';
      q += c;
    }
    q += '"';
  }
  return q;
}

}  // namespace

ExactNameLookup exactNameLookup(const NamePattern& pattern) {
  const std::string& text = pattern.text();
  const Runs runs = runsOf(text);
  if (std::string grams = trigramsOf(runs.runs); !grams.empty())
    return {"SELECT rowid FROM entries_text WHERE entries_text MATCH ?1", {std::move(grams)}};
  if (runs.malformed) {
    // Malformed UTF-8 without a run of three to look up: a name the pattern
    // matches need not hold its bytes, so every entry is read.
    return {"SELECT id FROM entries", {}};
  }
  // One or two characters: the names that short, and the 8.3 names of a
  // base that short (a name equal to the pattern is one of them).
  const std::string shortNames = std::string("SELECT id FROM entries WHERE ") + kShortNameCondition;
  ExactNameLookup l;
  l.sql = shortNames + " AND name = ?1 COLLATE NOCASE UNION ALL SELECT id FROM entries WHERE " +
          kShortLongNameCondition + " AND long_name = ?1 COLLATE NOCASE";
  l.binds.push_back(text);
  if (text.find('.') == std::string::npos) {
    // The 8.3 names whose base the pattern is: "A" finds A.TXT, from "A." up to "A/".
    l.sql += " UNION ALL " + shortNames + " AND name >= ?2 COLLATE NOCASE AND name < ?3 COLLATE NOCASE";
    l.binds.push_back(text + ".");
    l.binds.push_back(text + "/");
  }
  return l;
}

}  // namespace dk

#include "deep_index/exact_name_lookup.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "deep_index/sqlite_statement.h"

namespace dk {

namespace {

constexpr size_t kTrigram = 3;
constexpr size_t kMostTrigrams = 8;  // enough to choose from; each one judged costs a look-up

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
  std::vector<size_t> starts;  // the place of each run's first character (a malformed byte counts one)
  bool malformed = false;      // a byte of no well-formed character between them
};

Runs runsOf(std::string_view s) {
  Runs r;
  size_t place = 0;
  bool inRun = false;
  for (size_t i = 0; i < s.size(); ++place) {
    const size_t n = characterAt(s, i);
    if (n == 0) {
      r.malformed = true, inRun = false;
      ++i;
      continue;
    }
    if (!inRun) r.runs.emplace_back(), r.starts.push_back(place), inRun = true;
    r.runs.back().push_back(s.substr(i, n));
    i += n;
  }
  return r;
}

// A trigram of the name, and the place of its first character in it
// (counting a malformed byte as one).
struct Trigram {
  std::string text;
  size_t at = 0;
};

// The trigrams every name holding each run holds: all of them while there
// are at most kMostTrigrams; else those side by side (and each run's last
// one), spread over the name, so that they still hold each part of it.
std::vector<Trigram> trigramsOf(const std::vector<std::vector<std::string_view>>& runs,
                                const std::vector<size_t>& starts) {
  std::vector<Trigram> all, apart;
  auto add = [&](std::vector<Trigram>& to, size_t r, size_t at) {
    std::string g;
    for (size_t k = at; k < at + kTrigram; ++k) g += runs[r][k];
    if (std::none_of(to.begin(), to.end(), [&](const Trigram& t) { return t.text == g; }))
      to.push_back({std::move(g), starts[r] + at});
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    const size_t n = runs[r].size();
    if (n < kTrigram) continue;
    for (size_t i = 0; i + kTrigram <= n; ++i) add(all, r, i);
    for (size_t i = 0; i + kTrigram <= n; i += kTrigram) add(apart, r, i);
    if (n % kTrigram != 0) add(apart, r, n - kTrigram);
  }
  if (all.size() <= kMostTrigrams) return all;
  std::vector<Trigram> some;
  for (size_t i = 0; i < std::min(kMostTrigrams, apart.size()); ++i)
    some.push_back(std::move(apart[i * apart.size() / std::min(kMostTrigrams, apart.size())]));
  return some;
}

// Reading a trigram's entries costs in proportion to how many names hold
// it, and each candidate they leave costs a row read of its own (about a
// hundred times as much as one entry of a list), so an exact name is looked
// up by its rarest trigrams that do not overlap: the rarest, a second one
// unless the rarest is held by few names, and a third when its list is not
// much longer than the rarest's. How many names hold a trigram is judged
// by its first kSample entries: all of them when there are fewer, else how
// far apart in the ids they lie against all the entries' ids.
constexpr int64_t kSample = 16;
constexpr double kSecondWorth = 64, kThirdWorth = 8;  // times the rarest's list

// A trigram and how many names are judged to hold it.
struct Judged {
  Trigram gram;
  double names = 0;
};

// Judges each of `grams`; false when the index could not be read.
bool judge(sqlite3* db, std::vector<Trigram> grams, std::vector<Judged>& out) {
  Statement probe(db,
                  "SELECT count(*), max(rowid) - min(rowid) FROM (SELECT rowid FROM entries_text WHERE "
                  "entries_text MATCH ?1 ORDER BY rowid LIMIT " +
                      std::to_string(kSample) + ")");
  std::optional<double> ids;  // the span of all the entries' ids, read once some trigram needs it
  for (Trigram& g : grams) {
    if (!probe.bind(1, ftsString(g.text)).row()) return false;
    const int64_t count = probe.integer(0), span = probe.integer(1);
    probe.reset();
    double names = static_cast<double>(count);
    if (count == kSample) {
      if (!ids) {
        Statement all(db, "SELECT (SELECT max(id) FROM entries) - (SELECT min(id) FROM entries)");
        if (!all.row()) return false;
        ids = static_cast<double>(all.integer(0));
      }
      names = std::max(names,
                       static_cast<double>(kSample) * *ids / static_cast<double>(std::max<int64_t>(span, 1)));
    }
    out.push_back({std::move(g), names});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Judged& a, const Judged& b) { return a.names < b.names; });
  return true;
}

}  // namespace

std::string ftsString(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::vector<std::string> exactNameTrigrams(const NamePattern& pattern) {
  const Runs runs = runsOf(pattern.text());
  std::vector<std::string> out;
  for (Trigram& t : trigramsOf(runs.runs, runs.starts)) out.push_back(std::move(t.text));
  return out;
}

bool exactNameLookup(sqlite3* db, const NamePattern& pattern, ExactNameLookup& out) {
  const std::string& text = pattern.text();
  const Runs runs = runsOf(text);
  if (std::vector<Trigram> grams = trigramsOf(runs.runs, runs.starts); !grams.empty()) {
    std::vector<Trigram> chosen;
    if (grams.size() == 1) {
      chosen = std::move(grams);
    } else {
      std::vector<Judged> judged;
      if (!judge(db, std::move(grams), judged)) return false;
      const double rarest = judged[0].names;
      for (Judged& j : judged) {
        const auto overlaps = [&](const Trigram& c) {
          return (c.at > j.gram.at ? c.at - j.gram.at : j.gram.at - c.at) < kTrigram;
        };
        if (std::any_of(chosen.begin(), chosen.end(), overlaps)) continue;
        const bool worth = chosen.empty() ||
                           (chosen.size() == 1 && rarest >= kSample && j.names <= kSecondWorth * rarest) ||
                           (chosen.size() == 2 && j.names <= kThirdWorth * rarest);
        if (worth) chosen.push_back(std::move(j.gram));
      }
    }
    std::string query;
    for (const Trigram& g : chosen) query += (query.empty() ? "" : " ") + ftsString(g.text);
    out = {"SELECT rowid FROM entries_text WHERE entries_text MATCH ?1", {std::move(query)}};
    return true;
  }
  if (runs.malformed) {
    // Malformed UTF-8 without a run of three to look up: a name the pattern
    // matches need not hold its bytes, so every entry is read.
    out = {"SELECT id FROM entries", {}};
    return true;
  }
  // One or two characters: the names that short, and the 8.3 names of a
  // base that short (a name equal to the pattern is one of them).
  const std::string shortNames = std::string("SELECT id FROM entries WHERE ") + kShortNameCondition;
  ExactNameLookup& l = out;
  l = {};
  l.sql = shortNames + " AND name = ?1 COLLATE NOCASE UNION ALL SELECT id FROM entries WHERE " +
          kShortLongNameCondition + " AND long_name = ?1 COLLATE NOCASE";
  l.binds.push_back(text);
  if (text.find('.') == std::string::npos) {
    // The 8.3 names whose base the pattern is: "A" finds A.TXT, from "A." up to "A/".
    l.sql += " UNION ALL " + shortNames + " AND name >= ?2 COLLATE NOCASE AND name < ?3 COLLATE NOCASE";
    l.binds.push_back(text + ".");
    l.binds.push_back(text + "/");
  }
  return true;
}

}  // namespace dk

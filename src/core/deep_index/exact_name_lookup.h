#pragma once
// Which entries of the deep index an exact name pattern (no `*` or `?`: an
// 8.3 name, a long name, or a base without a dot) may match, as a query of
// their ids. The indexes only narrow: every entry the pattern matches is
// among the ids, and the caller checks each one against the pattern.
//
// - A pattern with a run of three characters or more goes through the
//   trigram index: every name equal to it, and every 8.3 name whose base it
//   is, holds each of its trigrams. Reading a trigram's entries costs in
//   proportion to how many names hold it, so a long name is looked up by
//   its three rarest trigrams, each judged by its first few entries.
// - A pattern of one or two characters holds no trigram: it goes through
//   the two small indexes on short names, `entries_short_name` (the 8.3
//   names whose base is of one or two characters: A, AB, A.TXT, AB.TXT) and
//   `entries_short_long_name` (long names of one or two characters). The
//   conditions below are those of the indexes in the schema, word for word:
//   SQLite takes a partial index only for a query that states its condition.
// - A file made before those indexes existed has the indexes on every name
//   in their place, which the same queries use.
#include <string>
#include <vector>

#include "text/name_pattern.h"

struct sqlite3;

namespace dk {

// The condition of `entries_short_name`, and of `entries_short_long_name`.
inline constexpr const char* kShortNameCondition = "instr(name || '.', '.') <= 3";
inline constexpr const char* kShortLongNameCondition = "length(long_name) <= 2";

struct ExactNameLookup {
  std::string sql;                 // "SELECT id ...": ids in no order, maybe more than once
  std::vector<std::string> binds;  // ?1, ?2, ... in order
};

// The look-up of `pattern` in the deep index `db`, inside the caller's
// read transaction; false when the trigram index could not be read (db's
// error says why). Requires: pattern.isExact().
bool exactNameLookup(sqlite3* db, const NamePattern& pattern, ExactNameLookup& out);

// `text` as an FTS5 string: in double quotes, a quote inside doubled.
std::string ftsString(const std::string& text);

// The trigrams a look-up chooses from (at most eight, spread over the name),
// each as its UTF-8 bytes; none for a name too short for one.
std::vector<std::string> exactNameTrigrams(const NamePattern& pattern);

}  // namespace dk

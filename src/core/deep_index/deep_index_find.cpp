// The deep index's `find`: the indexes narrow the entries to look at, the
// pattern decides, and the paths are put together from the entries' parents.
// A large index is searched in parts, ranges of entry ids, all at once.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>

#include "deep_index/deep_index.h"
#include "deep_index/exact_name_lookup.h"
#include "deep_index/host_vfs.h"
#include "deep_index/parallel_parts.h"
#include "deep_index/sqlite_statement.h"

namespace dk {

namespace {

constexpr size_t kTrigram = 3;
constexpr size_t kMostTrigrams = 8;  // enough to narrow any name; fewer lists to intersect

// An FTS5 query that every name holding each of `literals` satisfies: their
// trigrams, each a string of its own (a table with detail=none keeps no
// positions, so they are ANDed, not read as a phrase).
std::string trigramQuery(const std::vector<std::string>& literals) {
  // Trigrams that cover each run without overlapping (and its last one):
  // every trigram is a list of entries to read, and a run's trigrams side
  // by side already narrow as much as the run's text can.
  std::vector<std::string> grams;
  auto add = [&](std::string g) {
    if (std::find(grams.begin(), grams.end(), g) == grams.end()) grams.push_back(std::move(g));
  };
  for (const std::string& l : literals) {
    if (l.size() < kTrigram) continue;
    for (size_t i = 0; i + kTrigram <= l.size(); i += kTrigram) add(l.substr(i, kTrigram));
    if (l.size() % kTrigram != 0) add(l.substr(l.size() - kTrigram));
  }
  if (grams.size() > kMostTrigrams) {
    // Spread over the pattern: every nth, so the query still holds each part of it.
    std::vector<std::string> some;
    for (size_t i = 0; i < kMostTrigrams; ++i) some.push_back(grams[i * grams.size() / kMostTrigrams]);
    grams = std::move(some);
  }
  std::string q;
  for (const std::string& g : grams) q += (q.empty() ? "" : " ") + ftsString(g);
  return q;
}

// The place of each key among the catalog's keys: an open-addressed table
// of places, made only when a name matched (100,000 keys in well under a
// millisecond).
class KeyPlaces {
 public:
  explicit KeyPlaces(const std::vector<DisketteKey>& keys) : keys_(keys) {}
  // Makes the table now: find() then only reads it, from any thread.
  void make() {
    if (slots_.empty()) build();
  }
  std::optional<size_t> find(uint64_t fingerprint, int64_t occurrence) {
    make();
    for (size_t i = slot(fingerprint, occurrence);; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) return std::nullopt;
      const DisketteKey& k = keys_[s - 1];
      if (k.fingerprint == fingerprint && k.occurrence == occurrence) return s - 1;
    }
  }

 private:
  size_t slot(uint64_t fingerprint, int64_t occurrence) const {
    return static_cast<size_t>((fingerprint ^ static_cast<uint64_t>(occurrence) * 0x9E3779B97F4A7C15ULL) *
                                   0xBF58476D1CE4E5B9ULL >>
                               20) &
           mask_;
  }
  void build() {
    size_t size = 16;
    while (size < keys_.size() * 2) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, 0);
    for (size_t k = 0; k < keys_.size(); ++k) {
      size_t i = slot(keys_[k].fingerprint, keys_[k].occurrence);
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = static_cast<uint32_t>(k + 1);
    }
  }

  const std::vector<DisketteKey>& keys_;
  std::vector<uint32_t> slots_;  // a key's place + 1; 0: empty
  size_t mask_ = 0;
};

// An entry's columns, 0 to 14: its place, names, size, date, time and
// attributes, then its digests (NULL in a file of schema 1, read as it is).
std::string entryColumns(int64_t version) {
  return std::string(
             "e.id, e.diskette, e.seq, e.parent, e.depth, e.name, e.long_name, e.size, e.date, e.time, "
             "e.attributes, ") +
         (version >= 2 ? "e.crc32, e.md5, e.sha1, e.unreadable" : "NULL, NULL, NULL, NULL");
}
// Where the columns that follow an entry's start: its diskette's key, then its directory's row.
constexpr int kKeyColumn = 15;
constexpr int kFolderColumn = 17;

// An index of this many bytes or more (about 650,000 entries, more than a
// full catalog's trees hold) is searched in parts, one a core: the candidates' rows, scattered over the file,
// are read and decoded at once. Below it a search is over in a few milliseconds, less than the parts'
// connections cost.
constexpr int64_t kPartsFromBytes = int64_t{64} << 20;
// The page cache of a part's own connection, in pages (see findParts).
constexpr int kPartCachePages = 100;

}  // namespace

// One find's query and what its parts share (read only while they run),
// and the search of one range of entry ids on a connection.
struct DeepIndex::FindPart {
  // A range of entry ids, the `part`th of a find cut into parts: it stops
  // early once a part before it failed (its hits would not be told).
  struct Range {
    int64_t first = 0, last = 0;
    size_t part = 0;
    const std::atomic<size_t>* firstFailed = nullptr;
  };

  FindPart(const DeepIndex& in, const std::vector<DisketteKey>& catalogKeys, const NamePattern& p,
           KeyPlaces& places, const std::string& pairing)
      : index(in), keys(catalogKeys), pattern(p), wanted(places), prefix(pairing) {}

  const DeepIndex& index;
  const std::vector<DisketteKey>& keys;
  const NamePattern& pattern;
  KeyPlaces& wanted;
  const std::string& prefix;
  std::string sql;  // the whole query
  // The same over a range of ids, its bounds bound after `binds`; "" where
  // the query is never cut.
  std::string ranged;
  std::vector<std::string> binds;
  // Whether each entry comes with its diskette's key and its directory's row.
  bool keyed = true;
  std::map<std::pair<int64_t, int64_t>, int64_t> newest;  // for a rewrite's pairing

  Status run(sqlite3* db, const Range* range, std::vector<FoundEntry>& out) const;
};

Status DeepIndex::find(const std::vector<DisketteKey>& keys, const NamePattern& pattern,
                       std::vector<FoundEntry>& out) {
  return find(keys, pattern, out, 0);
}

Status DeepIndex::find(const std::vector<DisketteKey>& keys, const NamePattern& pattern,
                       std::vector<FoundEntry>& out, unsigned parts) {
  out.clear();
  if (schemaPending_) return Status::ok();  // a new file without trees yet
  resetHostVfsErrno(host_);
  if (Status s = exec("BEGIN"); !s.isOk()) return failure("cannot read");  // one snapshot for the query
  Status s = findIn(keys, pattern, parts, out);
  (void)exec("COMMIT");  // a read transaction: nothing to keep or lose
  if (!s.isOk()) out.clear();
  return s;
}

Status DeepIndex::findIn(const std::vector<DisketteKey>& keys, const NamePattern& pattern, unsigned parts,
                         std::vector<FoundEntry>& out) {
  std::string prefix;
  if (Status s = pairingFor(catalogDigest(keys), prefix); !s.isOk()) return s;
  KeyPlaces wanted(keys);
  FindPart search(*this, keys, pattern, wanted, prefix);
  std::string& sql = search.sql;
  std::vector<std::string>& binds = search.binds;
  bool& keyed = search.keyed;

  // The entries to look at, in id order. Where the indexes pick them, each
  // comes with its diskette's key (the diskette rows read in id order, as
  // the entries come); where every entry is read, the key is read once a
  // name of the diskette matched.
  const std::string keyOnly = ", d." + prefix + "fingerprint, d." + prefix + "occurrence";
  // ... and with the row of its directory (an entry of the root has none).
  const std::string keyColumns = keyOnly + ", p.parent, p.name, p.long_name";
  const std::string withKey =
      " JOIN diskettes d ON d.id = e.diskette LEFT JOIN entries p ON e.parent IS NOT NULL "
      "AND p.id = e.diskette * " +
      std::to_string(kEntriesPerTree) + " + e.parent";
  size_t longestLiteral = 0;
  for (const std::string& l : pattern.literals()) longestLiteral = std::max(longestLiteral, l.size());
  if (pattern.isExact()) {
    ExactNameLookup lookup;
    if (!exactNameLookup(db_, pattern, lookup)) return failure("cannot read");
    sql = std::string("SELECT ") + entryColumns(version_) + keyColumns + " FROM entries e" + withKey +
          " WHERE e.id IN (" + lookup.sql + ") ORDER BY e.id";
    binds = lookup.binds;
  } else if (longestLiteral >= kTrigram) {
    // The trigram index gives its rows in rowid order, the entries' order:
    // each candidate's row is read as it comes, with nothing to sort.
    sql = std::string("SELECT ") + entryColumns(version_) + keyColumns +
          " FROM entries_text JOIN entries e ON e.id = " + "entries_text.rowid" + withKey +
          " WHERE entries_text MATCH ?1";
    binds.push_back(trigramQuery(pattern.literals()));
    search.ranged = sql + " AND entries_text.rowid >= ?2 AND entries_text.rowid <= ?3";
    sql += " ORDER BY entries_text.rowid";
    search.ranged += " ORDER BY entries_text.rowid";
  } else {
    // Nothing to look up (`*`, `?LD`): every name is read.
    sql = std::string("SELECT ") + entryColumns(version_) + " FROM entries e";
    search.ranged = sql + " WHERE e.id >= ?1 AND e.id <= ?2 ORDER BY e.id";
    sql += " ORDER BY e.id";
    keyed = false;
  }
  if (!prefix.empty()) {
    Statement all(db_,
                  "SELECT id, next_fingerprint, next_occurrence FROM diskettes WHERE next_fingerprint IS "
                  "NOT NULL ORDER BY id");
    while (all.row()) search.newest[{all.integer(1), all.integer(2)}] = all.integer(0);
    if (!all.done()) return failure("cannot read");
  }
  if (Status s = findParts(parts, search, out); !s.isOk()) return s;
  // The catalog's order; within a tree, tree order (entry ids rise with it).
  // Trees are mostly in the catalog's order already (appended as it was).
  const auto catalogOrder = [](const FoundEntry& a, const FoundEntry& b) { return a.diskette < b.diskette; };
  if (!std::is_sorted(out.begin(), out.end(), catalogOrder))
    std::stable_sort(out.begin(), out.end(), catalogOrder);
  return Status::ok();
}

Status DeepIndex::FindPart::run(sqlite3* db, const Range* range, std::vector<FoundEntry>& out) const {
  const std::string& path = index.path_;
  const auto failed = [&] { return failureOf(index.host_, path, db, "cannot read"); };
  // A part's connection reads the schema here: its failure is told before
  // another statement is made (which would read the schema again).
  Statement q(db, range ? ranged : sql);
  if (!q.ok()) return failed();
  for (size_t i = 0; i < binds.size(); ++i) q.bind(static_cast<int>(i + 1), binds[i]);
  if (range) {
    q.bind(static_cast<int>(binds.size() + 1), range->first);
    q.bind(static_cast<int>(binds.size() + 2), range->last);
  }

  // Which of `keys` a diskette row pairs with, if any. A file of schema 3
  // holds a key once; in an older one (read as it is) a key two rows hold
  // pairs with the newer, as in trees().
  // The rows come in id order, so a diskette's hits come together: the last
  // one's pairing is all there is to remember.
  int64_t lastDiskette = 0;  // none: row ids start at 1
  std::optional<size_t> lastPlace;
  const bool keysHeldOnce = index.version_ >= 3;
  Statement keyOf(db, "SELECT " + prefix + "fingerprint, " + prefix + "occurrence FROM diskettes WHERE id=?");
  Statement newestOf(db, "SELECT max(id) FROM diskettes WHERE fingerprint=? AND occurrence=?");
  // `key` is the diskette's (NULL columns: none), when the row came with it.
  auto pairing = [&](int64_t diskette, std::optional<size_t>& place) -> Status {
    if (diskette == lastDiskette) {
      place = lastPlace;
      return Status::ok();
    }
    place.reset();
    bool found = true;
    std::pair<int64_t, int64_t> key;
    if (keyed) {
      found = !q.null(kKeyColumn);
      key = {q.integer(kKeyColumn), q.integer(kKeyColumn + 1)};
    } else {
      keyOf.bind(1, diskette);
      found = keyOf.row();
      if (!found && !keyOf.done()) return failed();
      found = found && !keyOf.null(0);
      key = {keyOf.integer(0), keyOf.integer(1)};
      keyOf.reset();
    }
    if (found) {
      if (const auto w = wanted.find(static_cast<uint64_t>(key.first), key.second)) {
        int64_t holder = diskette;
        if (!prefix.empty()) {
          const auto n = newest.find(key);
          holder = n != newest.end() ? n->second : -1;
        } else if (!keysHeldOnce) {
          newestOf.bind(1, key.first).bind(2, key.second);
          if (!newestOf.row()) return failed();
          holder = newestOf.integer(0);
          newestOf.reset();
        }
        if (holder == diskette) place = *w;
      }
    }
    lastDiskette = diskette, lastPlace = place;
    return Status::ok();
  };

  // The paths of directories, each read once.
  struct Paths {
    std::string path, longPath;
  };
  std::unordered_map<int64_t, Paths> folders;
  Statement folderRow(db, "SELECT parent, name, long_name FROM entries WHERE id=?");
  // The paths of the directory `parent` (a seq) of `diskette`, climbing to
  // the first one known; a parent's seq is below its child's (the tree is
  // depth first), so the climb ends.
  // `given`: the directory's own row when the query brought it (its parent
  // column, names), so that only the directories above it are read.
  struct FolderRow {
    int64_t up;
    Paths own;
  };
  auto folderPaths = [&](int64_t diskette, int64_t parent, const FolderRow* given, Paths& paths) -> Status {
    struct Link {
      int64_t id;
      Paths names;  // its own names, or its whole paths when `known`
      bool known;
    };
    std::vector<Link> chain;  // from the entry's directory upwards
    int64_t seq = parent;
    while (seq >= 0) {
      const int64_t id = firstEntryId(diskette) + seq;
      if (const auto f = folders.find(id); f != folders.end()) {
        chain.push_back({id, f->second, true});
        break;
      }
      int64_t up = -1;
      Paths own;
      if (given != nullptr && seq == parent) {
        up = given->up, own = given->own;
      } else {
        folderRow.bind(1, id);
        if (!folderRow.row()) {
          if (!folderRow.done()) return failed();
          folderRow.reset();
          return Status::fileFailure(
              FileError::NotAFile, "the deep index " + path + " is damaged: an entry's directory is missing");
        }
        up = folderRow.null(0) ? -1 : folderRow.integer(0);
        own = {folderRow.text(1), folderRow.null(2) ? folderRow.text(1) : folderRow.text(2)};
        folderRow.reset();
      }
      if (up >= seq)
        return Status::fileFailure(FileError::NotAFile,
                                   "the deep index " + path + " is damaged: a directory below its own entry");
      chain.push_back({id, std::move(own), false});
      seq = up;
    }
    // Joined from the top down.
    Paths above;
    for (size_t i = chain.size(); i-- > 0;) {
      if (chain[i].known) {
        above = chain[i].names;
        continue;
      }
      above.path += "\\" + chain[i].names.path;
      above.longPath += "\\" + chain[i].names.longPath;
      folders[chain[i].id] = above;
    }
    paths = std::move(above);
    return Status::ok();
  };

  int64_t foldersOf = 0;  // the diskette whose directories `folders` holds
  while (q.row()) {
    if (range && range->firstFailed->load(std::memory_order_relaxed) < range->part) return Status::ok();
    std::string name = q.text(5);
    std::string longName = q.null(6) ? std::string() : q.text(6);
    if (!pattern.matches(longName, name)) continue;
    const int64_t diskette = q.integer(1);
    std::optional<size_t> place;
    if (Status s = pairing(diskette, place); !s.isOk()) return s;
    if (!place) continue;
    FoundEntry f;
    f.diskette = *place;
    f.key = keys[*place];
    IndexedEntry& e = f.entry;
    e.parent = q.null(3) ? -1 : static_cast<int32_t>(q.integer(3));
    e.depth = static_cast<uint16_t>(q.integer(4));

    e.size = static_cast<uint32_t>(q.integer(7));
    e.date = static_cast<uint16_t>(q.integer(8)), e.time = static_cast<uint16_t>(q.integer(9));
    e.attributes = static_cast<uint8_t>(q.integer(10));
    if (!q.null(11)) {
      hashing::Digests h;
      h.size = e.size, h.crc32 = static_cast<uint32_t>(q.integer(11));
      if (q.blob(12, h.md5) && q.blob(13, h.sha1)) e.digests = h;
    }
    e.unreadable = q.text(14);
    Paths folder;
    if (e.parent >= 0) {
      if (e.parent >= q.integer(2))
        return Status::fileFailure(FileError::NotAFile,
                                   "the deep index " + path + " is damaged: an entry above its directory");
      // The directory's row came with the entry's unless it is missing (its name NULL).
      std::optional<FolderRow> given;
      if (keyed && !q.null(kFolderColumn + 1))
        given = FolderRow{q.null(kFolderColumn) ? -1 : q.integer(kFolderColumn),
                          {q.text(kFolderColumn + 1), q.null(kFolderColumn + 2) ? q.text(kFolderColumn + 1)
                                                                                : q.text(kFolderColumn + 2)}};
      if (diskette != foldersOf) folders.clear(), foldersOf = diskette;  // a tree's directories only
      if (Status s = folderPaths(diskette, e.parent, given ? &*given : nullptr, folder); !s.isOk()) return s;
    }
    f.path = std::move(folder.path) + "\\" + name;
    f.longPath = std::move(folder.longPath) + "\\" + (longName.empty() ? name : longName);
    e.name = std::move(name);
    e.longName = std::move(longName);
    out.push_back(std::move(f));
  }
  return q.done() ? Status::ok() : failed();
}

Status DeepIndex::findParts(unsigned asked, const FindPart& search, std::vector<FoundEntry>& out) {
  // An exact name is never cut: its look-up gives its few rows.
  unsigned parts = 1;
  if (!search.ranged.empty() && asked > 1) {
    parts = std::min(asked, kMostFindParts);
  } else if (!search.ranged.empty() && asked == 0) {
    Statement size(db_, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
    if (size.row() && size.integer(0) >= kPartsFromBytes) parts = std::min(coresAvailable(), kMostFindParts);
  }
  // The parts are ranges of whole trees, as many diskette rows each.
  int64_t low = 0, trees = 0;
  if (parts > 1) {
    // Each its own query: the two in one would read every row.
    Statement bounds(db_, "SELECT (SELECT min(id) FROM diskettes), (SELECT max(id) FROM diskettes)");
    if (!bounds.row()) return failure("cannot read");
    if (!bounds.null(0)) low = bounds.integer(0), trees = bounds.integer(1) - low + 1;
    parts = static_cast<unsigned>(std::min<int64_t>(parts, trees));
  }
  if (parts <= 1) return search.run(db_, nullptr, out);

  search.wanted.make();  // before the parts share it
  std::vector<std::vector<FoundEntry>> hits(parts);
  const std::string vfs = hostVfsName(host_);
  const std::string partSettings =
      "PRAGMA temp_store=MEMORY; PRAGMA cache_size=" + std::to_string(kPartCachePages) + "; BEGIN";
  Status s = runParts(parts, [&](size_t part, const std::atomic<size_t>& firstFailed) -> Status {
    // The first and last parts reach past the trees' ids: every entry is in one part.
    const auto firstTree = [&](size_t p) { return low + trees * static_cast<int64_t>(p) / parts; };
    FindPart::Range range;
    range.first = part == 0 ? std::numeric_limits<int64_t>::min() : firstEntryId(firstTree(part));
    range.last =
        part + 1 == parts ? std::numeric_limits<int64_t>::max() : firstEntryId(firstTree(part + 1)) - 1;
    range.part = part;
    range.firstFailed = &firstFailed;
    if (part == 0) return search.run(db_, &range, hits[0]);
    // A read connection of its own, in a read transaction of its own: the
    // catalog's lock keeps the file as this connection's transaction sees it.
    // Its page cache is small: a part reads its range's pages once each, and
    // the pages above them in the trees are few; each page more in a cache
    // is an allocation that grows this thread's heap, by a call every other
    // thread's page faults wait for.
    resetHostVfsErrno(host_);
    sqlite3* db = nullptr;
    Status done;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, vfs.c_str()) !=
            SQLITE_OK ||
        sqlite3_exec(db, partSettings.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      done = failureOf(host_, path_, db, "cannot read");
    } else {
      done = search.run(db, &range, hits[part]);
    }
    sqlite3_close_v2(db);  // its read transaction ends with it
    return done;
  });
  if (!s.isOk()) return s;
  size_t total = 0;
  for (const auto& h : hits) total += h.size();
  out.reserve(total);
  for (auto& h : hits) std::move(h.begin(), h.end(), std::back_inserter(out));
  return Status::ok();
}

}  // namespace dk

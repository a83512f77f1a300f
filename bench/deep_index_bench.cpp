// deep_index_bench DIR [DISKETTES [find [PATTERN [PARTS]]]]: the deep index at scale.
//
// Builds in DIR an index of DISKETTES (default 100,000) generated trees of 50
// entries each (5,000,000 entries: directories two deep, names from a
// vocabulary of about 6,000 made-up words, half of them with long names),
// deterministic; prints its size per entry, then the median of 21 runs of
// each `find` (each run opens the index, as the command does, with the
// system's file cache warm); then what adding a tree costs: 1,000 trees, one
// addTrees each (a transaction and its syncs each), into an empty index and
// into the big one, beside a floor of the same rows inserted through the
// same VFS in the same transactions with the same syncs into bare tables
// (no index on names, no trigram index). With `find`, only the queries (with
// PATTERN, only the query of that pattern, for a profiler; "" for all; with
// PARTS, each find cut into that many parts, 1 for none, where the command
// lets the index's size decide).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "deep_index/deep_index.h"
#include "deep_index/host_vfs.h"

namespace {

using namespace dk;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 50;

uint64_t splitmix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

class Names {
 public:
  Names() {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta",  "shi",  "bo",  "de",  "fa",
                               "gu", "ho", "ji", "ve", "zo", "pri", "stra", "mon", "cle", "dor"};
    uint64_t s = 1985;
    for (int i = 0; i < 6000; ++i) {
      std::string w;
      const int n = 2 + static_cast<int>(splitmix(s) % 3);
      for (int k = 0; k < n; ++k) w += syllables[splitmix(s) % 20];
      words_.push_back(w);
    }
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
  }
  const std::string& word(size_t i) const { return words_[i % words_.size()]; }
  size_t size() const { return words_.size(); }

  // One entry's names: a long name on half of them.
  void name(uint64_t& s, bool directory, std::string& shortName, std::string& longName) const {
    static const char* exts[] = {"TXT", "DOC", "DAT", "EXE", "COM", "BAS", "WK1", "DBF",
                                 "PAS", "C",   "H",   "BAT", "SYS", "PCX", "ZIP"};
    std::string joined, spaced;
    const int n = 1 + static_cast<int>(splitmix(s) % 3);
    for (int k = 0; k < n; ++k) {
      const std::string& w = words_[splitmix(s) % words_.size()];
      joined += w;
      spaced += (k ? " " : "") + w;
    }
    for (char& c : joined) c = static_cast<char>(c - 'a' + 'A');
    const std::string ext = directory ? "" : exts[splitmix(s) % 15];
    std::string lowerExt = ext;
    for (char& c : lowerExt) c = static_cast<char>(c - 'A' + 'a');
    if (splitmix(s) % 2 == 0) {
      if (splitmix(s) % 10 < 3) spaced += " " + std::to_string(1980 + splitmix(s) % 20);
      longName = spaced + (ext.empty() ? "" : "." + lowerExt);
      shortName = joined.substr(0, 6) + "~1";
    } else {
      longName.clear();
      shortName = joined.substr(0, 8);
    }
    if (!ext.empty()) shortName += "." + ext;
  }

 private:
  std::vector<std::string> words_;
};

// Diskette `i`: 10 root files and 4 directories of 8 files, the first with a
// directory of 3 more; 50 entries, depth first.
IndexedDiskette tree(const Names& names, uint64_t i) {
  uint64_t s = i * 7919 + 1;
  IndexedDiskette t;
  t.label = "DISK" + std::to_string(i);
  t.sourcePath = "/diskettes/pile/" + std::to_string(i) + ".img";
  t.form = "1.44M";
  t.serial = static_cast<uint32_t>(splitmix(s));
  t.freeBytes = splitmix(s) % 1'400'000;
  t.readAt = "2027-01-02T10:00:00Z";
  auto add = [&](int32_t parent, uint16_t depth, bool directory) {
    IndexedEntry e;
    e.parent = parent;
    e.depth = depth;
    names.name(s, directory, e.name, e.longName);
    e.size = directory ? 0 : static_cast<uint32_t>(splitmix(s) % 1'440'000);
    e.date = static_cast<uint16_t>(((5 + splitmix(s) % 20) << 9) | (1 << 5) | 1);
    e.time = static_cast<uint16_t>(splitmix(s) % 0xBF7F);
    e.attributes = directory ? 0x10 : 0x20;
    t.entries.push_back(std::move(e));
    return static_cast<int32_t>(t.entries.size() - 1);
  };
  for (int k = 0; k < 10; ++k) add(-1, 0, false);
  for (int d = 0; d < 4; ++d) {
    const int32_t dir = add(-1, 0, true);
    for (int k = 0; k < 8; ++k) add(dir, 1, false);
    if (d == 0) {
      const int32_t sub = add(dir, 1, true);
      for (int k = 0; k < 3; ++k) add(sub, 2, false);
    }
  }
  return t;
}

DisketteKey keyOf(uint64_t i) {
  uint64_t s = i;
  return {splitmix(s), 1};
}

void check(const Status& s, const char* what) {
  if (s.isOk()) return;
  std::fprintf(stderr, "%s: %s\n", what, s.toString().c_str());
  std::exit(1);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Adds diskettes [from, to) in transactions of `batch`.
void addRange(DeepIndex& index, const Names& names, uint64_t from, uint64_t to, uint64_t batch) {
  for (uint64_t i = from; i < to; i += batch) {
    std::vector<std::pair<DisketteKey, IndexedDiskette>> trees;
    for (uint64_t k = i; k < std::min(to, i + batch); ++k) trees.emplace_back(keyOf(k), tree(names, k));
    check(index.addTrees(trees), "addTrees");
  }
}

// The floor of adding trees: the same rows, the same VFS, transactions and
// syncs, into tables without the indexes.
double floorPerTree(const std::string& path, const Names& names, uint64_t from, uint64_t count,
                    uint64_t batch) {
  HostFiles& host = realHostFiles();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, hostVfsName(host));
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
  };
  exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL;");
  exec(
      "CREATE TABLE diskettes(id INTEGER PRIMARY KEY, fingerprint INTEGER, occurrence INTEGER, label TEXT, "
      "source_path TEXT, source_member TEXT, form TEXT, serial INTEGER, free_bytes INTEGER, bootable "
      "INTEGER, "
      "read_at TEXT, notes TEXT);"
      "CREATE TABLE entries(id INTEGER PRIMARY KEY, diskette INTEGER, seq INTEGER, parent INTEGER, depth "
      "INTEGER, name TEXT, long_name TEXT, size INTEGER, date INTEGER, time INTEGER, attributes INTEGER);"
      "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;");
  sqlite3_stmt* d = nullptr;
  sqlite3_stmt* e = nullptr;
  sqlite3_stmt* g = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO diskettes VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?)", -1, &d, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &e, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta VALUES('generation', ?)", -1, &g, nullptr);
  auto text = [](sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  };
  const auto start = Clock::now();
  for (uint64_t i = from; i < from + count; ++i) {
    const IndexedDiskette t = tree(names, i);
    const DisketteKey k = keyOf(i);
    if ((i - from) % batch == 0) exec("BEGIN IMMEDIATE");
    sqlite3_bind_int64(d, 1, static_cast<int64_t>(k.fingerprint));
    sqlite3_bind_int64(d, 2, k.occurrence);
    text(d, 3, t.label), text(d, 4, t.sourcePath), text(d, 5, t.sourceMember), text(d, 6, t.form);
    sqlite3_bind_int64(d, 7, *t.serial);
    sqlite3_bind_int64(d, 8, static_cast<int64_t>(t.freeBytes));
    sqlite3_bind_int64(d, 9, 0);
    text(d, 10, t.readAt), text(d, 11, t.notes);
    sqlite3_step(d), sqlite3_reset(d);
    const int64_t id = sqlite3_last_insert_rowid(db);
    for (size_t n = 0; n < t.entries.size(); ++n) {
      const IndexedEntry& x = t.entries[n];
      sqlite3_bind_int64(e, 1, (id << 20) + static_cast<int64_t>(n));
      sqlite3_bind_int64(e, 2, id);
      sqlite3_bind_int64(e, 3, static_cast<int64_t>(n));
      if (x.parent < 0) {
        sqlite3_bind_null(e, 4);
      } else {
        sqlite3_bind_int64(e, 4, x.parent);
      }
      sqlite3_bind_int64(e, 5, x.depth);
      text(e, 6, x.name);
      if (x.longName.empty()) {
        sqlite3_bind_null(e, 7);
      } else {
        text(e, 7, x.longName);
      }
      sqlite3_bind_int64(e, 8, x.size), sqlite3_bind_int64(e, 9, x.date), sqlite3_bind_int64(e, 10, x.time);
      sqlite3_bind_int64(e, 11, x.attributes);
      sqlite3_step(e), sqlite3_reset(e);
    }
    sqlite3_bind_int64(g, 1, static_cast<int64_t>(i));
    sqlite3_step(g), sqlite3_reset(g);
    if ((i - from) % batch == batch - 1 || i + 1 == from + count) exec("COMMIT");
  }
  const double per = ms(Clock::now() - start) / static_cast<double>(count);
  sqlite3_finalize(d), sqlite3_finalize(e), sqlite3_finalize(g);
  sqlite3_close(db);
  return per;
}

double addPerTree(DeepIndex& index, const Names& names, uint64_t from, uint64_t count, uint64_t batch) {
  const auto start = Clock::now();
  addRange(index, names, from, from + count, batch);
  return ms(Clock::now() - start) / static_cast<double>(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: deep_index_bench DIR [DISKETTES [find [PATTERN [PARTS]]]]\n");
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  const uint64_t diskettes = argc > 2 ? std::stoull(argv[2]) : 100'000;
  fs::create_directories(dir);
  HostFiles& host = realHostFiles();
  const Names names;
  const std::string catalog = (dir / ("DKEEPFIL.B" + std::to_string(diskettes))).string();
  std::vector<DisketteKey> keys;
  for (uint64_t i = 0; i < diskettes; ++i) keys.push_back(keyOf(i));

  // The big index, built once and kept for the next run.
  if (!fs::exists(DeepIndex::pathFor(catalog))) {
    std::unique_ptr<DeepIndex> index;
    check(DeepIndex::open(host, catalog + ".part", true, index), "open");
    const auto start = Clock::now();
    addRange(*index, names, 0, diskettes, 100);
    std::printf("built %llu diskettes in %.1f s (transactions of 100 trees)\n",
                static_cast<unsigned long long>(diskettes), ms(Clock::now() - start) / 1000);
    index.reset();
    fs::rename(DeepIndex::pathFor(catalog + ".part"), DeepIndex::pathFor(catalog));
  }
  const double entries = static_cast<double>(diskettes) * kEntries;
  std::printf("index: %.0f entries, %.1f bytes per entry\n", entries,
              static_cast<double>(fs::file_size(DeepIndex::pathFor(catalog))) / entries);

  // Names of one diskette far into the pile give the exact names and words looked up.
  const IndexedDiskette sample = tree(names, diskettes * 7 / 10);
  std::string longName, shortName = sample.entries[20].name;
  for (const IndexedEntry& e : sample.entries)
    if (e.longName.find(' ') != std::string::npos && e.longName.find(' ') < 12) longName = e.longName;
  const std::string first = longName.substr(0, longName.find(' '));
  const std::string last = longName.substr(longName.rfind(' ') + 1, 5);
  std::string rare;  // a word of nine letters or more: a few hundred names hold it
  for (size_t i = 1234; rare.size() < 9; ++i) rare = names.word(i);
  const struct {
    const char* what;
    std::string pattern;
  } queries[] = {
      {"exact 8.3 name", shortName},
      {"exact long name", longName},
      {"exact base without extension", shortName.substr(0, shortName.find('.'))},
      {"exact name found nowhere", "NOWHERE.TXT"},
      {"exact base of one character", shortName.substr(0, 1)},
      {"substring of one word", "*" + rare + "*"},
      {"substrings of two words", "*" + first + "*" + last + "*"},
      {"substring of a year", "*1994*"},
      {"substring found nowhere", "*qqqzzz*"},
      {"prefix of an 8.3 name", shortName.substr(0, 4) + "*"},
      {"a name of one unknown character", shortName.substr(0, 2) + "?" + shortName.substr(3)},
      {"no run of three: every entry read", "Q?Z*"},
  };
  const std::string only = argc > 4 ? argv[4] : "";
  const unsigned parts = argc > 5 ? static_cast<unsigned>(std::stoul(argv[5])) : 0;
  for (const auto& q : queries) {
    if (!only.empty() && q.pattern != only) continue;
    std::vector<double> times;
    size_t hits = 0;
    for (int run = 0; run < 21; ++run) {
      const auto start = Clock::now();
      std::unique_ptr<DeepIndex> index;
      check(DeepIndex::open(host, catalog, false, index), "open");
      std::vector<FoundEntry> found;
      check(index->find(keys, NamePattern(q.pattern), found, parts), "find");
      times.push_back(ms(Clock::now() - start));
      hits = found.size();
    }
    std::printf("find %-30s %-36s %8zu hits  median %8.2f ms\n", q.what, ("'" + q.pattern + "'").c_str(),
                hits, median(times));
  }

  if (argc > 3 && std::string(argv[3]) == "find") return 0;

  // Adding trees, one transaction each and 100 a transaction: into an empty
  // index beside the floor, and into the big one.
  constexpr uint64_t kAdded = 1000;
  for (const uint64_t batch : {uint64_t{1}, uint64_t{100}}) {
    const std::string small = (dir / "DKEEPFIL.ADD").string();
    fs::remove(DeepIndex::pathFor(small));
    std::unique_ptr<DeepIndex> index;
    check(DeepIndex::open(host, small, true, index), "open");
    const double per = addPerTree(*index, names, 0, kAdded, batch);
    index.reset();
    const std::string floorPath = (dir / "floor.sqlite").string();
    fs::remove(floorPath);
    const double floor = floorPerTree(floorPath, names, 0, kAdded, batch);
    std::printf("addTrees, %3llu a transaction, into an empty index: %.3f ms a tree; floor %.3f ms; %.2fx\n",
                static_cast<unsigned long long>(batch), per, floor, per / floor);
    fs::remove(DeepIndex::pathFor(small));
    fs::remove(floorPath);
  }
  for (const uint64_t batch : {uint64_t{1}, uint64_t{100}}) {
    const std::string copy = (dir / "DKEEPFIL.BIG").string();
    fs::copy_file(DeepIndex::pathFor(catalog), DeepIndex::pathFor(copy),
                  fs::copy_options::overwrite_existing);
    std::unique_ptr<DeepIndex> index;
    check(DeepIndex::open(host, copy, false, index), "open");
    const double per = addPerTree(*index, names, diskettes, kAdded, batch);
    std::printf("addTrees, %3llu a transaction, into the index of %.0f entries: %.3f ms a tree\n",
                static_cast<unsigned long long>(batch), entries, per);
    index.reset();
    fs::remove(DeepIndex::pathFor(copy));
  }
  return 0;
}

// The deep index's find: entries at any depth by long and 8.3 name, each
// way of looking up (exact names, substrings, patterns too short for the
// trigram index, everything), the paths from the root, the catalog's
// diskettes only (never an orphan's tree), a rewrite's pairing, and a
// damaged file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "deep_index/deep_index.h"
#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {
namespace {

IndexedEntry entry(int32_t parent, uint16_t depth, const char* name, const char* longName, uint32_t size,
                   uint8_t attributes = 0x20) {
  IndexedEntry e;
  e.parent = parent;
  e.depth = depth;
  e.name = name;
  e.longName = longName;
  e.size = size;
  e.date = 0x1A21;
  e.time = 0x6000;
  e.attributes = attributes;
  return e;
}

// \GAME.EXE, \GAME, \SAVES (My Saves)\SLOT1.DAT (slot one.dat),
// \SAVES\OLD\SLOT1.DAT, \SAVES\OLD\LETTER~1.TXT (letter to grandma.txt), \README.
IndexedDiskette tree(const std::string& label) {
  IndexedDiskette t;
  t.label = label;
  t.sourcePath = "/diskettes/" + label + ".img";
  t.readAt = "2027-01-02T10:00:00Z";
  t.entries = {
      entry(-1, 0, "GAME.EXE", "", 30'000),
      entry(-1, 0, "GAME", "", 10),
      entry(-1, 0, "SAVES", "My Saves", 0, 0x10),
      entry(2, 1, "SLOT1.DAT", "slot one.dat", 1'400'000),
      entry(2, 1, "OLD", "", 0, 0x10),
      entry(4, 2, "SLOT1.DAT", "", 512, 0x22),
      entry(4, 2, "LETTER~1.TXT", "letter to grandma.txt", 2'000),
      entry(-1, 0, "README", "", 7),
  };
  return t;
}

struct FindFixture : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  std::unique_ptr<DeepIndex> index;
  const DisketteKey kA{11, 1}, kB{22, 1}, kOrphan{33, 1};

  std::string catalog() const { return dir.path() + "/DKEEPFIL.TST"; }

  void SetUp() override {
    ASSERT_TRUE(DeepIndex::open(host, catalog(), true, index).isOk());
    // The orphan's tree was written for an append the catalog never got.
    ASSERT_TRUE(index->addTrees({{kA, tree("A")}, {kOrphan, tree("ORPHAN")}, {kB, tree("B")}}).isOk());
  }

  // "A \SAVES\SLOT1.DAT|\My Saves\slot one.dat" for each hit.
  std::vector<std::string> find(const std::string& pattern, const std::vector<DisketteKey>& keys) {
    std::vector<FoundEntry> found;
    const Status s = index->find(keys, NamePattern(pattern), found);
    EXPECT_TRUE(s.isOk()) << s.toString();
    std::vector<std::string> out;
    for (const FoundEntry& f : found) {
      EXPECT_EQ(f.key, keys[f.diskette]);
      out.push_back(std::string(1, static_cast<char>('A' + f.diskette)) + " " + f.path + "|" + f.longPath);
    }
    return out;
  }
  std::vector<std::string> find(const std::string& pattern) { return find(pattern, {kA, kB}); }
};

TEST_F(FindFixture, FindsEntriesAtAnyDepthByLongAndShortNameWithTheirPaths) {
  using V = std::vector<std::string>;
  const V slots{"A \\SAVES\\SLOT1.DAT|\\My Saves\\slot one.dat",
                "A \\SAVES\\OLD\\SLOT1.DAT|\\My Saves\\OLD\\SLOT1.DAT",
                "B \\SAVES\\SLOT1.DAT|\\My Saves\\slot one.dat",
                "B \\SAVES\\OLD\\SLOT1.DAT|\\My Saves\\OLD\\SLOT1.DAT"};
  const V letter{"A \\SAVES\\OLD\\LETTER~1.TXT|\\My Saves\\OLD\\letter to grandma.txt",
                 "B \\SAVES\\OLD\\LETTER~1.TXT|\\My Saves\\OLD\\letter to grandma.txt"};
  const V game{"A \\GAME.EXE|\\GAME.EXE", "A \\GAME|\\GAME", "B \\GAME.EXE|\\GAME.EXE", "B \\GAME|\\GAME"};
  const struct {
    const char* pattern;
    V hits;
  } cases[] = {
      // Exact names, through the trigram index.
      {"SLOT1.DAT", slots},
      {"slot1.dat", slots},
      {"SLOT1", slots},  // no dot: the 8.3 base
      {"Slot One.Dat", {slots[0], slots[2]}},
      {"letter to grandma.txt", letter},
      {"my saves", {"A \\SAVES|\\My Saves", "B \\SAVES|\\My Saves"}},
      {"GAME", game},
      {"README", {"A \\README|\\README", "B \\README|\\README"}},
      {"README.", {}},
      {"SLOT2.DAT", {}},
      // Substrings and other patterns with a literal of three or more, through the trigram index.
      {"*grandma*", letter},
      {"*ONE*", {slots[0], slots[2]}},
      {"*.dat", slots},
      {"GAME.*", game},  // GAME too, which has no extension
      {"GAM?", game},    // GAME.EXE by its base
      {"*to*grandma*", letter},
      {"*saves*", {"A \\SAVES|\\My Saves", "B \\SAVES|\\My Saves"}},
      {"*xyz*", {}},
      // Too short for a trigram: every name is read.
      {"?LD", {"A \\SAVES\\OLD|\\My Saves\\OLD", "B \\SAVES\\OLD|\\My Saves\\OLD"}},
      {"*e.*",
       {"A \\GAME.EXE|\\GAME.EXE", "A \\GAME|\\GAME", "A \\SAVES\\SLOT1.DAT|\\My Saves\\slot one.dat",
        "A \\README|\\README", "B \\GAME.EXE|\\GAME.EXE", "B \\GAME|\\GAME",
        "B \\SAVES\\SLOT1.DAT|\\My Saves\\slot one.dat", "B \\README|\\README"}},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.pattern), c.hits) << c.pattern;
  EXPECT_EQ(find("*").size(), 16u) << "everything, both trees";
  EXPECT_EQ(find("*.*").size(), 16u);
}

TEST_F(FindFixture, NamesTooShortForATrigramAreFoundByExactPatterns) {
  // \A, \A.C, \A.TXT (é), \AB\AB.TXT, \XA.TXT (xy), \BA.C, \ÄB.TXT, \LONGNA~1 (日本語),
  // \SAYHI~1.TXT (say "hi".txt).
  IndexedDiskette s = tree("S");
  s.entries = {
      entry(-1, 0, "A", "", 1),
      entry(-1, 0, "A.C", "", 2),
      entry(-1, 0, "A.TXT", "é", 3),
      entry(-1, 0, "AB", "", 0, 0x10),
      entry(3, 1, "AB.TXT", "", 4),
      entry(-1, 0, "XA.TXT", "xy", 5),
      entry(-1, 0, "BA.C", "", 6),
      entry(-1, 0,
            "\xC3\x84"
            "B.TXT",
            "", 7),
      entry(-1, 0, "LONGNA~1", "日本語", 8),
      entry(-1, 0, "SAYHI~1.TXT", "say \"hi\".txt", 9),
  };
  const DisketteKey kS{55, 1};
  ASSERT_TRUE(index->addTrees({{kS, s}}).isOk());
  using V = std::vector<std::string>;
  const V a{"A \\A|\\A", "A \\A.C|\\A.C", "A \\A.TXT|\\é"};
  const V ab{"A \\AB|\\AB", "A \\AB\\AB.TXT|\\AB\\AB.TXT"};
  const struct {
    const char* pattern;
    V hits;
  } cases[] = {
      {"A", a},  // the name, and the 8.3 names whose base it is
      {"a", a},
      {"A.C", {a[1]}},
      {"a.txt", {a[2]}},
      {"AB", ab},  // AB.TXT holds the trigram "ab.", AB none
      {"ab.txt", {ab[1]}},
      {"xy", {"A \\XA.TXT|\\xy"}},  // a long name of two
      {"XY", {"A \\XA.TXT|\\xy"}},
      {"é", {a[2]}},  // of one character in two bytes
      {"É", {}},      // only ASCII letters are folded
      {"\xC3\x84"
       "b",
       {"A \\\xC3\x84"
        "B.TXT|\\\xC3\x84"
        "B.TXT"}},
      {"日本語", {"A \\LONGNA~1|\\日本語"}},
      {"日本", {}},
      {"SAY \"HI\".TXT", {"A \\SAYHI~1.TXT|\\say \"hi\".txt"}},  // its trigrams quoted
      {"X", {}},                                                 // XA.TXT's base is XA
      {"B", {}},
      {"C", {}},
      {"A.", {}},
      {".C", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.pattern, {kS}), c.hits) << c.pattern;
}

TEST_F(FindFixture, AHitCarriesItsEntryAndOnlyTheKeysGivenAreSearched) {
  std::vector<FoundEntry> found;
  ASSERT_TRUE(index->find({kB}, NamePattern("*grandma*"), found).isOk());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].diskette, 0u);
  EXPECT_EQ(found[0].key, kB);
  EXPECT_EQ(found[0].entry.name, "LETTER~1.TXT");
  EXPECT_EQ(found[0].entry.longName, "letter to grandma.txt");
  EXPECT_EQ(found[0].entry.size, 2'000u);
  EXPECT_EQ(found[0].entry.depth, 2);
  EXPECT_EQ(found[0].entry.parent, 4);
  EXPECT_EQ(found[0].entry.date, 0x1A21);
  EXPECT_EQ(found[0].entry.time, 0x6000);
  ASSERT_TRUE(index->find({kB}, NamePattern("SLOT1.DAT"), found).isOk());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].entry.attributes, 0x22) << "hidden files are found";

  // The catalog's order, not the index's: B before A.
  EXPECT_EQ(find("README", {kB, kA}),
            (std::vector<std::string>{"A \\README|\\README", "B \\README|\\README"}));
  EXPECT_TRUE(find("*grandma*", {kOrphan}).size() == 1) << "a key given is searched, whatever its label";
  EXPECT_TRUE(find("*grandma*", {}).empty());
  EXPECT_TRUE(find("*grandma*", {DisketteKey{11, 2}}).empty()) << "a key no tree has";

  // Settled, the orphan is gone for good; a key held twice pairs with its newest tree only.
  ASSERT_TRUE(index->settle({kA, kB}).isOk());
  EXPECT_TRUE(find("*grandma*", {kOrphan}).empty());
  IndexedDiskette again = tree("A2");
  again.entries[6].longName = "letter to grandpa.txt";
  ASSERT_TRUE(index->addTrees({{kA, again}}).isOk());
  EXPECT_EQ(find("*grand*", {kA}),
            std::vector<std::string>{"A \\SAVES\\OLD\\LETTER~1.TXT|\\My Saves\\OLD\\letter to grandpa.txt"});
}

TEST_F(FindFixture, AHitOfAHashedTreeCarriesItsDigestsByEveryWayOfLookingUp) {
  IndexedDiskette hashed = tree("H");
  hashed.hashed = true;
  for (IndexedEntry& e : hashed.entries)
    if ((e.attributes & 0x10) == 0)
      e.digests = hashing::hashBytes(std::vector<uint8_t>(e.size, static_cast<uint8_t>(e.name[0])));
  hashed.entries[5].digests.reset();
  hashed.entries[5].unreadable = "its cluster chain loops at cluster 9";
  const DisketteKey kH{44, 1};
  ASSERT_TRUE(index->addTrees({{kH, hashed}}).isOk());
  // An exact name, a substring, a pattern with no run of three: each reads the digests.
  for (const char* pattern : {"SLOT1.DAT", "*LOT1*", "?LOT1.DAT"}) {
    SCOPED_TRACE(pattern);
    std::vector<FoundEntry> found;
    ASSERT_TRUE(index->find({kH}, NamePattern(pattern), found).isOk());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].entry.digests, hashed.entries[3].digests);
    EXPECT_FALSE(found[1].entry.digests);
    EXPECT_EQ(found[1].entry.unreadable, "its cluster chain loops at cluster 9");
  }
  std::vector<FoundEntry> found;
  ASSERT_TRUE(index->find({kA}, NamePattern("SLOT1.DAT"), found).isOk());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(found[0].entry.digests) << "a tree read without hashes";
}

TEST_F(FindFixture, ARewriteUnderWayIsSearchedByThePairingOfTheCatalogRead) {
  // Erasing A: B stays, C is read anew; until the rename both catalogs read right.
  const DisketteKey kC{44, 1};
  IndexedDiskette c = tree("C");
  c.entries[6].longName = "letter to grandpa.txt";
  ASSERT_TRUE(index->settle({kA, kB}).isOk());
  ASSERT_TRUE(index->prepareRewrite({{kB, kB, std::nullopt}, {kC, std::nullopt, c}}).isOk());
  EXPECT_EQ(find("*grandma*", {kA, kB}).size(), 2u) << "the catalog as it was";
  EXPECT_EQ(find("*grandpa*", {kA, kB}).size(), 0u);
  EXPECT_EQ(find("*grand*", {kB, kC}),
            (std::vector<std::string>{"A \\SAVES\\OLD\\LETTER~1.TXT|\\My Saves\\OLD\\letter to grandma.txt",
                                      "B \\SAVES\\OLD\\LETTER~1.TXT|\\My Saves\\OLD\\letter to grandpa.txt"}))
      << "the rewritten catalog";
  ASSERT_TRUE(index->finishRewrite().isOk());
  EXPECT_EQ(find("*grand*", {kB, kC}).size(), 2u);
  EXPECT_TRUE(find("*grand*", {kA}).empty()) << "A's tree went with the rewrite";

  // The trigram index holds exactly the names of the entries left, after the
  // orphan and A's tree were dropped.
  index.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DeepIndex::pathFor(catalog()).c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "INSERT INTO entries_text(entries_text, rank) VALUES('integrity-check', 1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(FindFixture, ADamagedIndexIsAFailureNamingTheFile) {
  // Enough trees for the tables to span many pages, then everything after the first page is garbage.
  std::vector<std::pair<DisketteKey, IndexedDiskette>> more;
  for (uint64_t i = 0; i < 200; ++i) more.push_back({DisketteKey{1000 + i, 1}, tree("MORE")});
  ASSERT_TRUE(index->addTrees(more).isOk());
  index.reset();
  const std::string path = DeepIndex::pathFor(catalog());
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(0, std::ios::end);
    const auto size = static_cast<size_t>(f.tellg());
    ASSERT_GT(size, 16'384u);
    f.seekp(4096);
    f << std::string(size - 4096, '\xA5');
  }
  // The schema is in the first page, so the file opens; what find reads is damaged.
  std::unique_ptr<DeepIndex> damaged;
  Status s = DeepIndex::open(host, catalog(), false, damaged);
  ASSERT_TRUE(s.isOk()) << s.toString();
  ASSERT_TRUE(damaged);
  std::vector<FoundEntry> found;
  for (const char* pattern : {"SLOT1.DAT", "*grandma*", "?LD"}) {
    s = damaged->find({kA, kB}, NamePattern(pattern), found);
    EXPECT_FALSE(s.isOk()) << pattern;
    EXPECT_TRUE(found.empty()) << pattern;
    EXPECT_NE(s.message().find(path), std::string::npos) << s.toString();
  }
}

TEST_F(FindFixture, AnEntryWhoseDirectoryRowIsGoneIsAFailureNamingTheFile) {
  // \SAVES\OLD of A (seq 4) deleted by hand: its entries' paths cannot be put together.
  index.reset();
  const std::string path = DeepIndex::pathFor(catalog());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM entries WHERE id = 1048576 + 4", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_TRUE(DeepIndex::open(host, catalog(), false, index).isOk());
  for (const char* pattern : {"LETTER~1.TXT", "*grandma*", "?ETTER~1.TXT"}) {
    std::vector<FoundEntry> found;
    const Status s = index->find({kA, kB}, NamePattern(pattern), found);
    EXPECT_FALSE(s.isOk()) << pattern;
    EXPECT_NE(s.message().find("directory is missing"), std::string::npos) << s.toString();
    EXPECT_NE(s.message().find(path), std::string::npos) << s.toString();
  }
  EXPECT_EQ(find("README"), (std::vector<std::string>{"A \\README|\\README", "B \\README|\\README"}))
      << "an entry of the root needs no directory";
}

}  // namespace
}  // namespace dk

// A find cut into parts, each on a read connection and a thread of its own:
// the same hits in the same order as the find in one part, by every way of
// looking up, under a rewrite's pairing too; and a part's failure (a read
// that fails, a connection that cannot be opened, a damaged tree) told as
// the find in one part tells it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

#include "deep_index/deep_index.h"
#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {
namespace {

IndexedEntry entry(int32_t parent, uint16_t depth, std::string name, std::string longName, uint32_t size,
                   uint8_t attributes = 0x20) {
  IndexedEntry e;
  e.parent = parent;
  e.depth = depth;
  e.name = std::move(name);
  e.longName = std::move(longName);
  e.size = size;
  e.date = static_cast<uint16_t>(0x1A21 + size % 7);
  e.time = 0x6000;
  e.attributes = attributes;
  return e;
}

// Diskette `i`: trees of different sizes and depths, so that the parts'
// ranges cut through them unevenly; every third hashed.
IndexedDiskette tree(int i) {
  IndexedDiskette t;
  t.label = "D" + std::to_string(i);
  t.sourcePath = "/diskettes/" + t.label + ".img";
  t.readAt = "2027-01-02T10:00:00Z";
  t.hashed = i % 3 == 0;
  const std::string n = std::to_string(i);
  t.entries.push_back(entry(-1, 0, "GAME" + n + ".EXE", "", 30'000 + static_cast<uint32_t>(i)));
  t.entries.push_back(entry(-1, 0, "SAVES", "My Saves " + n, 0, 0x10));
  for (int k = 0; k < i % 4 + 1; ++k)
    t.entries.push_back(entry(1, 1, "SLOT" + std::to_string(k) + ".DAT",
                              k % 2 ? "" : "slot " + std::to_string(k) + " of " + n + ".dat", 512));
  const auto old = static_cast<int32_t>(t.entries.size());
  t.entries.push_back(entry(1, 1, "OLD", "", 0, 0x10));
  for (int k = 0; k < i % 3; ++k)
    t.entries.push_back(entry(old, 2, "LETTER~" + std::to_string(k + 1) + ".TXT",
                              "letter " + std::to_string(k) + " to grandma.txt", 2'000, k ? 0x22 : 0x20));
  t.entries.push_back(entry(-1, 0, "README", "", 7));
  if (t.hashed)
    for (IndexedEntry& e : t.entries)
      if ((e.attributes & 0x10) == 0)
        e.digests = hashing::hashBytes(std::vector<uint8_t>(e.size, static_cast<uint8_t>(e.name[0])));
  return t;
}

// Every field of each hit, one line a hit.
std::vector<std::string> render(const std::vector<FoundEntry>& found) {
  std::vector<std::string> out;
  for (const FoundEntry& f : found) {
    const IndexedEntry& e = f.entry;
    out.push_back(std::to_string(f.diskette) + " " + std::to_string(f.key.fingerprint) + "/" +
                  std::to_string(f.key.occurrence) + " " + f.path + "|" + f.longPath + " " + e.name + "|" +
                  e.longName + " " + std::to_string(e.parent) + " " + std::to_string(e.depth) + " " +
                  std::to_string(e.size) + " " + std::to_string(e.date) + " " + std::to_string(e.time) + " " +
                  std::to_string(e.attributes) + " " + (e.digests ? std::to_string(e.digests->crc32) : "-") +
                  " " + e.unreadable);
  }
  return out;
}

constexpr int kTrees = 40;

struct FindPartsFixture : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  std::unique_ptr<DeepIndex> index;
  std::vector<DisketteKey> keys;  // the catalog's: not in the index's order, and without the orphans

  std::string catalog() const { return dir.path() + "/DKEEPFIL.TST"; }

  void SetUp() override {
    ASSERT_TRUE(DeepIndex::open(host, catalog(), true, index).isOk());
    std::vector<std::pair<DisketteKey, IndexedDiskette>> trees;
    for (int i = 0; i < kTrees; ++i) {
      const DisketteKey key{static_cast<uint64_t>(100 + i), 1};
      trees.push_back({key, tree(i)});
      if (i % 7 != 3) keys.push_back(key);  // the rest are orphans: trees no catalog diskette has
    }
    ASSERT_TRUE(index->addTrees(trees).isOk());
    std::rotate(keys.begin(), keys.begin() + 5, keys.end());
  }

  std::vector<std::string> find(const std::string& pattern, unsigned parts) {
    std::vector<FoundEntry> found;
    const Status s = index->find(keys, NamePattern(pattern), found, parts);
    EXPECT_TRUE(s.isOk()) << pattern << " in " << parts << ": " << s.toString();
    return render(found);
  }

  Status failingFind(const std::string& pattern, unsigned parts) {
    std::vector<FoundEntry> found;
    Status s = index->find(keys, NamePattern(pattern), found, parts);
    EXPECT_TRUE(found.empty()) << pattern << " in " << parts;
    return s;
  }
};

// Substrings and prefixes (the trigram index), patterns too short for it
// (every entry read), exact names (never cut).
const char* const kPatterns[] = {"*grandma*", "*.DAT", "SLOT*", "*saves 1*", "GAME1?.EXE", "*xyz*",
                                 "?LD",       "*",     "*e.*",  "SLOT1.DAT", "SLOT0",      "my saves 12"};

TEST_F(FindPartsFixture, ThePartsFindWhatOnePartFindsInTheSameOrder) {
  for (const char* pattern : kPatterns) {
    const std::vector<std::string> whole = find(pattern, 1);
    for (const unsigned parts : {2u, 3u, 7u, 100u})
      EXPECT_EQ(find(pattern, parts), whole) << pattern << parts;
  }
  EXPECT_EQ(find("*grandma*", 1).size(), 33u) << "the fixture has hits for the parts to share";
  EXPECT_EQ(find("*", 1).size(), 252u);
  EXPECT_EQ(find("*", 0), find("*", 1)) << "a small index is searched in one part";
}

TEST_F(FindPartsFixture, ThePartsReadARewritesPairing) {
  ASSERT_TRUE(index->settle(keys).isOk());
  // The catalog rewritten: its first half kept in reverse, a new tree at the end.
  std::vector<RewrittenDiskette> after;
  std::vector<DisketteKey> rewritten;
  for (size_t i = keys.size() / 2; i-- > 0;) {
    const DisketteKey moved{keys[i].fingerprint, 2};
    after.push_back({moved, keys[i], std::nullopt});
    rewritten.push_back(moved);
  }
  const DisketteKey added{999, 1};
  after.push_back({added, std::nullopt, tree(13)});
  rewritten.push_back(added);
  ASSERT_TRUE(index->prepareRewrite(after).isOk());
  for (const std::vector<DisketteKey>& catalogKeys : {keys, rewritten}) {
    keys = catalogKeys;
    for (const char* pattern : kPatterns) {
      const std::vector<std::string> whole = find(pattern, 1);
      for (const unsigned parts : {2u, 5u}) EXPECT_EQ(find(pattern, parts), whole) << pattern << parts;
    }
  }
  EXPECT_EQ(find("*grandma*", 3).size(), 17u);
}

TEST_F(FindPartsFixture, AReadThatFailsInAnyPartFailsTheFindAsInOnePart) {
  // Each find on a connection opened anew, so that it makes the same reads
  // (a failed read leaves a connection without the pages it kept).
  const auto reopen = [&] {
    host.clear();
    index.reset();
    ASSERT_TRUE(DeepIndex::open(host, catalog(), false, index).isOk());
    host.clear();
  };
  for (const char* pattern : {"*grandma*", "?LD"}) {
    SCOPED_TRACE(pattern);
    reopen();
    const std::vector<std::string> hits = find(pattern, 4);
    ASSERT_EQ(hits.size(), pattern[0] == '*' ? 33u : 34u);
    const int reads = host.count(HostOp::Read);
    // The same fault in one part: the failure to match (SQLite's words
    // between the file and the system's reason say what it was reading).
    reopen();
    host.failNth(HostOp::Read, 1, HostFault::fail(EIO));
    const Status whole = failingFind(pattern, 1);
    ASSERT_FALSE(whole.isOk());
    const std::string start = "cannot read the deep index " + DeepIndex::pathFor(catalog()) + ": ";
    ASSERT_EQ(whole.message().rfind(start, 0), 0u) << whole.toString();
    for (int n = 1; n <= reads; ++n) {
      reopen();
      host.failNth(HostOp::Read, n, HostFault::fail(EIO));
      const Status s = failingFind(pattern, 4);
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + ": " + s.toString());
      EXPECT_EQ(s.code(), whole.code());
      EXPECT_EQ(s.fileError(), whole.fileError());
      EXPECT_EQ(s.errnoValue(), EIO);
      EXPECT_EQ(s.message().rfind(start, 0), 0u);
      EXPECT_EQ(s.message().find("not an error"), std::string::npos);
    }
    reopen();
    host.failNth(HostOp::Read, reads + 1, HostFault::fail(EIO));
    EXPECT_EQ(find(pattern, 4), hits) << "every read was counted";
  }
}

TEST_F(FindPartsFixture, APartsConnectionThatCannotBeOpenedFailsTheFind) {
  host.failNth(HostOp::Open, 2, HostFault::fail(EMFILE), false, ".index.sqlite");
  const Status s = failingFind("*grandma*", 4);
  ASSERT_FALSE(s.isOk());
  EXPECT_NE(s.message().find("cannot read the deep index " + DeepIndex::pathFor(catalog())),
            std::string::npos)
      << s.toString();
  host.clear();
  EXPECT_EQ(find("*grandma*", 4), find("*grandma*", 1)) << "the next find opens them all";
}

TEST_F(FindPartsFixture, ADamagedTreeInAnyPartIsToldAsInOnePart) {
  // The directory OLD of diskette 20 (row 21, seq 3 + 20 % 4) deleted by hand.
  index.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DeepIndex::pathFor(catalog()).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM entries WHERE id = 21 * 1048576 + 3", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(DeepIndex::open(host, catalog(), false, index).isOk());
  for (const char* pattern : {"*grandma*", "L?T?E?~?.T?T"}) {
    const Status whole = failingFind(pattern, 1);
    EXPECT_NE(whole.message().find("directory is missing"), std::string::npos) << whole.toString();
    for (const unsigned parts : {2u, 3u, 8u})
      EXPECT_EQ(failingFind(pattern, parts).toString(), whole.toString()) << pattern << parts;
  }
  EXPECT_EQ(find("*.DAT", 4), find("*.DAT", 1)) << "the trees' other entries are found";
}

}  // namespace
}  // namespace dk

// The deep index as a store: trees paired with catalog diskettes by key,
// orphans unseen and removed, a rewrite's two pairings, foreign and damaged
// files refused, and every host call of a write failed in turn.
#include "deep_index/deep_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {
namespace {

// Builds a tree whose entry 0 is the directory SAVES and whose files all lie inside it (parent 0,
// depth 1). The nth name given is therefore entries[n], counting from 1, and a tree made with no
// names still holds one entry. The tests' entry counts and indexes rest on this layout.
IndexedDiskette treeOf(const std::string& label, std::initializer_list<const char*> names) {
  IndexedDiskette t;
  t.label = label;
  t.sourcePath = "/diskettes/" + label + ".img";
  t.form = "1.44M";
  t.serial = 0x1985'0307;
  t.freeBytes = 1000;
  t.readAt = "2027-01-02T10:00:00Z";
  IndexedEntry dir;
  dir.name = "SAVES";
  dir.attributes = 0x10;
  t.entries.push_back(dir);
  for (const char* n : names) {
    IndexedEntry e;
    e.parent = 0;
    e.depth = 1;
    e.name = n;
    e.longName = std::string("long ") + n;
    e.size = 1'400'000;
    t.entries.push_back(e);
  }
  return t;
}

// gtest makes a new fixture for each test, so each has an empty folder and a fault-free host of
// its own. The index is not a member: tests hold it themselves, to close and reopen it midway and
// so tell what is in the file from what a connection remembers.
struct IndexFixture : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  // The tests write no catalog at this path. It only tells DeepIndex where its own file goes, and
  // the lists of keys passed to each call stand for the catalog's contents.
  std::string catalog() const { return dir.path() + "/DKEEPFIL.TST"; }

  // A failed open is reported by EXPECT and not ASSERT, because ASSERT returns without a value and
  // cannot be used in a function that returns one. The pointer may then be null, so callers check
  // it before going on.
  std::unique_ptr<DeepIndex> openIndex(bool create = true) {
    std::unique_ptr<DeepIndex> index;
    const Status s = DeepIndex::open(host, catalog(), create, index);
    EXPECT_TRUE(s.isOk()) << s.toString();
    return index;
  }

  // The labels of the trees `keys` pair with ("-" for none).
  std::vector<std::string> labels(DeepIndex& index, const std::vector<DisketteKey>& keys) {
    // trees() gives one place per key, in the order of the keys, and an empty optional where no
    // tree pairs. The labels can therefore be compared with a plain list.
    std::vector<std::optional<IndexedDiskette>> trees;
    const Status s = index.trees(keys, trees);
    EXPECT_TRUE(s.isOk()) << s.toString();
    std::vector<std::string> out;
    out.reserve(trees.size());
    for (const auto& t : trees) out.push_back(t ? t->label : "-");
    return out;
  }
};

// Each key is a fingerprint and an occurrence. kB and kB2 share the fingerprint 22, as two
// diskettes of equal content would, and only the occurrence tells them apart. kA is also the key
// (11, 1) that the older schemas' rows carry.
const DisketteKey kA{11, 1}, kB{22, 1}, kB2{22, 2}, kC{33, 1};

TEST_F(IndexFixture, TreesPairWithTheirKeysAndOrphansAreNeitherSeenNorKept) {
  auto index = openIndex();
  ASSERT_TRUE(index);
  ASSERT_TRUE(
      index->addTrees({{kA, treeOf("A", {"ONE.TXT"})}, {kB, treeOf("B", {"TWO.TXT", "THREE.TXT"})}}).isOk());
  // The catalog holds A only: B's tree was written for an append that never came.
  EXPECT_EQ(labels(*index, {kA}), std::vector<std::string>{"A"});
  // kC was never added, so its place comes back empty and the call still succeeds: a key without a
  // tree is no error.
  EXPECT_EQ(labels(*index, {kA, kC}), (std::vector<std::string>{"A", "-"}));
  ASSERT_TRUE(index->settle({kA}).isOk());
  // kB is asked for by its key here. That shows its tree has left the file, where the earlier
  // checks only showed that it stays unseen while its key is not asked for.
  EXPECT_EQ(labels(*index, {kA, kB}), (std::vector<std::string>{"A", "-"})) << "the orphan was removed";

  // Everything a tree holds comes back, in order.
  index.reset();
  index = openIndex(false);
  ASSERT_TRUE(index);
  std::vector<std::optional<IndexedDiskette>> trees;
  ASSERT_TRUE(index->trees({kA}, trees).isOk());
  ASSERT_TRUE(trees[0]);
  const IndexedDiskette& t = *trees[0];
  EXPECT_EQ(t.sourcePath, "/diskettes/A.img");
  EXPECT_EQ(t.serial, 0x1985'0307u);
  ASSERT_EQ(t.entries.size(), 2u);
  // The directory lies at the root. Its parent is -1 in memory and NULL in the table, while the
  // file's parent 0 is the directory's place in the tree.
  EXPECT_EQ(t.entries[0].parent, -1);
  EXPECT_EQ(t.entries[1].parent, 0);
  EXPECT_EQ(t.entries[1].longName, "long ONE.TXT");
  EXPECT_EQ(t.entries[1].size, 1'400'000u);
}

// One tree holds each case at once: an image with digests, sectors without, a directory, a file
// with digests and a file that could not be read. What was absent must come back absent, not as
// digests of zeros.
TEST_F(IndexFixture, DigestsOfFilesAndImagesComeBackAsTheyWent) {
  IndexedDiskette t = treeOf("H", {"ONE.TXT", "TWO.TXT"});
  t.hashed = true;
  // 1,474,560 bytes are the 2,880 sectors of 512 bytes of a 1.44M diskette.
  t.imageDigests = hashing::hashBytes(std::vector<uint8_t>(1'474'560, 0xF6));
  // As many bytes are hashed as treeOf gives the file for its size. The entries table has columns
  // for the CRC32, MD5 and SHA-1 but none for the digests' own size, so that has to agree with the
  // entry's size for the comparison below to hold.
  t.entries[1].digests = hashing::hashBytes(std::vector<uint8_t>(1'400'000, 'a'));
  t.entries[2].unreadable = "its cluster chain loops at cluster 57";
  {
    auto index = openIndex();
    ASSERT_TRUE(index->addTrees({{kA, t}}).isOk());
  }
  auto index = openIndex(false);
  std::vector<std::optional<IndexedDiskette>> trees;
  ASSERT_TRUE(index->trees({kA}, trees).isOk());
  ASSERT_TRUE(trees[0]);
  EXPECT_TRUE(trees[0]->hashed);
  EXPECT_EQ(trees[0]->imageDigests, t.imageDigests);
  EXPECT_FALSE(trees[0]->sectorDigests);
  EXPECT_FALSE(trees[0]->entries[0].digests) << "a directory";
  EXPECT_EQ(trees[0]->entries[1].digests, t.entries[1].digests);
  EXPECT_FALSE(trees[0]->entries[2].digests);
  EXPECT_EQ(trees[0]->entries[2].unreadable, t.entries[2].unreadable);
  // The diskettes alone, for a reader of their images' digests.
  ASSERT_TRUE(index->trees({kA, kB}, trees, false).isOk());
  ASSERT_TRUE(trees[0]);
  EXPECT_FALSE(trees[1]);
  EXPECT_EQ(trees[0]->imageDigests, t.imageDigests);
  EXPECT_EQ(trees[0]->sourcePath, t.sourcePath);
  // The tree has three entries in the file. The false passed as the last argument leaves them out,
  // while the diskette's own columns are still filled in.
  EXPECT_TRUE(trees[0]->entries.empty());
}

// Files as the first three versions of the schema made them: up to version
// 2 each holds the tree of kA twice (an older one a failed append left,
// which readers never took); the digests' columns are there from version 2
// on. The newer tree has a name too short for a trigram.
constexpr const char* kSchema1 = R"sql(
CREATE TABLE diskettes(id INTEGER PRIMARY KEY, fingerprint INTEGER, occurrence INTEGER,
  next_fingerprint INTEGER, next_occurrence INTEGER, label TEXT NOT NULL, source_path TEXT NOT NULL,
  source_member TEXT NOT NULL, form TEXT NOT NULL, serial INTEGER, free_bytes INTEGER NOT NULL,
  bootable INTEGER NOT NULL, read_at TEXT NOT NULL, notes TEXT NOT NULL);
CREATE INDEX diskettes_key ON diskettes(fingerprint, occurrence);
CREATE TABLE entries(id INTEGER PRIMARY KEY, diskette INTEGER NOT NULL, seq INTEGER NOT NULL, parent INTEGER,
  depth INTEGER NOT NULL, name TEXT NOT NULL, long_name TEXT, size INTEGER NOT NULL,
  date INTEGER NOT NULL, time INTEGER NOT NULL, attributes INTEGER NOT NULL);
CREATE INDEX entries_name ON entries(name COLLATE NOCASE);
CREATE INDEX entries_long_name ON entries(long_name COLLATE NOCASE) WHERE long_name IS NOT NULL;
CREATE VIRTUAL TABLE entries_text USING fts5(name, long_name, content='entries', content_rowid='id',
  tokenize='trigram', detail='none', columnsize=0);
CREATE TRIGGER entries_text_delete AFTER DELETE ON entries BEGIN
  INSERT INTO entries_text(entries_text, rowid, name, long_name)
    VALUES('delete', old.id, old.name, old.long_name); END;
CREATE TRIGGER entries_text_update AFTER UPDATE ON entries BEGIN
  INSERT INTO entries_text(entries_text, rowid, name, long_name)
    VALUES('delete', old.id, old.name, old.long_name);
  INSERT INTO entries_text(rowid, name, long_name) VALUES(new.id, new.name, new.long_name); END;
CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO diskettes VALUES(1, 11, 1, NULL, NULL, 'STALE', '/stale.img', '', '360K', NULL, 0, 0, '1999', '');
INSERT INTO diskettes VALUES(2, 11, 1, NULL, NULL, 'OLD', '/old.img', '', '360K', NULL, 0, 0, '1999', '');
INSERT INTO entries VALUES(1048576, 1, 0, NULL, 0, 'OLD.TXT', 'stale', 5, 0, 0, 32);
INSERT INTO entries VALUES(2097152, 2, 0, NULL, 0, 'OLD.TXT', NULL, 5, 0, 0, 32);
INSERT INTO entries_text(rowid, name, long_name) VALUES(1048576, 'OLD.TXT', 'stale');
INSERT INTO entries_text(rowid, name, long_name) VALUES(2097152, 'OLD.TXT', NULL);
INSERT INTO entries VALUES(2097153, 2, 1, NULL, 0, 'Q.C', 'q', 5, 0, 0, 32);
INSERT INTO entries_text(rowid, name, long_name) VALUES(2097153, 'Q.C', 'q');
PRAGMA application_id=1145783625; PRAGMA user_version=1;)sql";
// Runs on top of kSchema1. An entry's id is its diskette's id times 1,048,576 plus its seq, so
// 2097152 is entry 0 of diskette 2, the newer tree. Only that entry gets digests and only that
// diskette is marked hashed; the stale tree keeps NULL and 0.
constexpr const char* kFrom1To2 = R"sql(
ALTER TABLE diskettes ADD COLUMN hashed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE diskettes ADD COLUMN image_size INTEGER;
ALTER TABLE diskettes ADD COLUMN image_crc32 INTEGER;
ALTER TABLE diskettes ADD COLUMN image_md5 BLOB;
ALTER TABLE diskettes ADD COLUMN image_sha1 BLOB;
ALTER TABLE diskettes ADD COLUMN sectors_size INTEGER;
ALTER TABLE diskettes ADD COLUMN sectors_crc32 INTEGER;
ALTER TABLE diskettes ADD COLUMN sectors_md5 BLOB;
ALTER TABLE diskettes ADD COLUMN sectors_sha1 BLOB;
ALTER TABLE entries ADD COLUMN crc32 INTEGER;
ALTER TABLE entries ADD COLUMN md5 BLOB;
ALTER TABLE entries ADD COLUMN sha1 BLOB;
ALTER TABLE entries ADD COLUMN unreadable TEXT;
CREATE INDEX entries_sha1 ON entries(sha1) WHERE sha1 IS NOT NULL;
UPDATE entries SET crc32 = 7, md5 = zeroblob(16), sha1 = zeroblob(20) WHERE id = 2097152;
UPDATE diskettes SET hashed = 1 WHERE id = 2;
PRAGMA user_version=2;)sql";
// Version 3 holds a key once; another client dropped one of its indexes on names.
constexpr const char* kFrom2To3 = R"sql(
DELETE FROM entries WHERE diskette = 1;
DELETE FROM diskettes WHERE id = 1;
DROP INDEX diskettes_key;
CREATE UNIQUE INDEX diskettes_key ON diskettes(fingerprint, occurrence);
DROP INDEX entries_long_name;
PRAGMA user_version=3;)sql";

// Reads the first column of the first row through a connection of its own, so it sees what has
// been committed to the file and not the state of the index under test. Any failure to open,
// prepare or step gives -1, which no query here expects.
int64_t numberFrom(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
      n = sqlite3_column_int64(q, 0);
    // Finalizing a null statement does nothing, so this also serves when the prepare failed. It
    // has to come before the close, which refuses while a statement is still open.
    sqlite3_finalize(q);
  }
  // Reached after a failed open too: SQLite usually hands back a handle even then, and it has to
  // be released.
  sqlite3_close(db);
  return n;
}

TEST_F(IndexFixture, AnIndexOfAnOlderVersionIsReadAsItIsAndUpgradedByItsNextWrite) {
  for (const int version : {1, 2, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string path = DeepIndex::pathFor(catalog());
    // All three rounds share the fixture's folder. The file of the round before has to go first,
    // or the CREATE TABLE statements would fail on tables already there.
    std::filesystem::remove(path);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, kSchema1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      // The scripts build on each other: version 3 is made by running all three in turn, version 1
      // by the first alone.
      if (version >= 2) {
        ASSERT_EQ(sqlite3_exec(db, kFrom1To2, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      }
      if (version >= 3) {
        ASSERT_EQ(sqlite3_exec(db, kFrom2To3, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      }
      sqlite3_close(db);
    }
    const auto bytesBefore = std::filesystem::file_size(path);
    auto index = openIndex(false);
    ASSERT_TRUE(index);
    // Read as it is: the newer tree of the key held twice, by trees() and find() alike.
    auto check = [&](const char* when) {
      // The lambda holds `index` by reference, so the same checks run on the connection opened
      // again further down. A failed ASSERT in here leaves the lambda only, and the test goes on.
      SCOPED_TRACE(when);
      std::vector<std::optional<IndexedDiskette>> trees;
      ASSERT_TRUE(index->trees({kA}, trees).isOk());
      ASSERT_TRUE(trees[0]);
      EXPECT_EQ(trees[0]->label, "OLD");
      EXPECT_EQ(trees[0]->hashed, version >= 2);
      EXPECT_EQ(trees[0]->entries.at(0).digests.has_value(), version >= 2);
      // Every one of these patterns matches OLD.TXT. In versions 1 and 2 the stale tree has an
      // entry of that name too, with the long name "stale", so one hit with an empty long name
      // shows that the newer tree was taken.
      for (const char* pattern : {"OLD.TXT", "OLD", "*OLD*", "?LD.TXT"}) {
        std::vector<FoundEntry> found;
        ASSERT_TRUE(index->find({kA}, NamePattern(pattern), found).isOk());
        ASSERT_EQ(found.size(), 1u) << pattern;
        EXPECT_EQ(found[0].entry.longName, "") << pattern << ": the newer tree's entry";
      }
      // "Q" is a single character, which an index of three-character runs cannot look up, so these
      // names must be found some other way. "q.c" differs from the stored Q.C in case as well.
      for (const char* pattern : {"Q", "q.c"}) {
        std::vector<FoundEntry> found;
        ASSERT_TRUE(index->find({kA}, NamePattern(pattern), found).isOk());
        ASSERT_EQ(found.size(), 1u) << pattern;
        EXPECT_EQ(found[0].entry.longName, "q") << pattern;
      }
    };
    check("before");
    EXPECT_EQ(std::filesystem::file_size(path), bytesBefore) << "a reader leaves the file as it is";

    IndexedDiskette t = treeOf("NEW", {"NEW.TXT"});
    t.hashed = true;
    // treeOf's size is replaced by the three bytes hashed on the next line, so that size and
    // digests agree when they are read back.
    t.entries[1].size = 3;
    t.entries[1].digests = hashing::hashBytes(std::vector<uint8_t>(3, 'x'));
    ASSERT_TRUE(index->addTrees({{kB, t}}).isOk());
    check("after a write");
    index.reset();
    // The check before this ran on the connection that did the upgrade. This one has to learn the
    // new schema from the file.
    index = openIndex(false);
    check("opened again");
    std::vector<std::optional<IndexedDiskette>> trees;
    ASSERT_TRUE(index->trees({kA, kB}, trees).isOk());
    ASSERT_TRUE(trees[1]);
    EXPECT_EQ(trees[1]->entries.at(1).digests, t.entries[1].digests);
    EXPECT_EQ(numberFrom(path, "PRAGMA user_version"), 4);
    // One tree under kA and the new one under kB. In versions 1 and 2 the upgrade has to remove
    // the stale tree to get here; in version 3 the script had already done so.
    EXPECT_EQ(numberFrom(path, "SELECT count(*) FROM diskettes"), 2) << "the older tree of the key gone";
    // For version 3 the script has dropped entries_long_name already, so the upgrade also has to
    // cope with an index that is not there to drop.
    EXPECT_EQ(numberFrom(path,
                         "SELECT count(*) FROM sqlite_schema WHERE name IN ('entries_name', "
                         "'entries_long_name')"),
              0)
        << "the indexes on every name gone";
    // INDEXED BY makes the statement fail to prepare when the index is missing or cannot serve the
    // condition, and numberFrom then gives -1. The condition keeps names whose first dot is at
    // position 3 or before: for Q.C it is at 2, for OLD.TXT at 4.
    EXPECT_EQ(
        numberFrom(path,
                   "SELECT count(*) FROM entries INDEXED BY entries_short_name WHERE instr(name || '.', "
                   "'.') <= 3 AND name = 'Q.C' COLLATE NOCASE"),
        1)
        << "the index on short names holds the entries there before";
    // "sta" begins the stale tree's long name and occurs in no other name. No hit means the text
    // index let go of the entry's terms along with its row.
    EXPECT_EQ(numberFrom(path, "SELECT count(*) FROM entries_text WHERE entries_text MATCH '\"sta\"'"), 0);
    // Versions 1 and 2 had a plain index on the key. SQLite refuses a unique one while two rows
    // hold the same key, so the older tree has to be removed before this index is made.
    EXPECT_EQ(numberFrom(path,
                         "SELECT \"unique\" FROM pragma_index_list('diskettes') WHERE name = "
                         "'diskettes_key'"),
              1);
    // Closes the file before the next round removes it.
    index.reset();
  }
}

TEST_F(IndexFixture, ANewIndexTakesItsSchemaWithItsFirstChangeAndASettleWithNothingToDoWritesNothing) {
  const std::string path = DeepIndex::pathFor(catalog());
  // The generation serves as a count of the changes written, and is read between steps to tell
  // whether a call wrote at all. Until the schema is there, this query would give -1.
  const char* generation = "SELECT value FROM meta WHERE key='generation'";
  auto index = openIndex();
  ASSERT_TRUE(index);
  // Before its first change it reads as an index without trees, and a settle has nothing to do.
  EXPECT_EQ(labels(*index, {kA}), std::vector<std::string>{"-"});
  std::vector<bool> have;
  ASSERT_TRUE(index->hasTrees({kA}, have).isOk());
  EXPECT_EQ(have, std::vector<bool>{false});
  std::vector<FoundEntry> found;
  ASSERT_TRUE(index->find({kA}, NamePattern("*"), found).isOk());
  EXPECT_TRUE(found.empty());
  ASSERT_TRUE(index->settle({kA}).isOk());
  // An empty schema shows only that no table was made. It says nothing of whether the file exists,
  // because numberFrom's own open would create it.
  EXPECT_EQ(numberFrom(path, "SELECT count(*) FROM sqlite_schema"), 0) << "nothing written yet";

  ASSERT_TRUE(index->addTrees({{kA, treeOf("A", {})}}).isOk());
  EXPECT_EQ(numberFrom(path, "PRAGMA user_version"), 4);
  EXPECT_EQ(numberFrom(path, generation), 1) << "the schema and the tree in one transaction";
  ASSERT_TRUE(index->settle({kA}).isOk());
  EXPECT_EQ(numberFrom(path, generation), 1) << "in step: nothing written";
  // An orphan to remove: the settle writes.
  ASSERT_TRUE(index->addTrees({{kB, treeOf("B", {})}}).isOk());
  ASSERT_TRUE(index->settle({kA}).isOk());
  // The first tree made it 1, adding the orphan 2, and the settle that removed the orphan 3. The
  // settles with nothing to do added nothing.
  EXPECT_EQ(numberFrom(path, generation), 3);
  EXPECT_EQ(labels(*index, {kA, kB}), (std::vector<std::string>{"A", "-"}));
}

// A tree added under a key another tree holds (left by an append that
// failed after its trees went in) takes that tree's place: in the file this
// connection made, which asks only for the keys it added itself, and in a
// file found.
TEST_F(IndexFixture, ATreeAddedUnderAKeyATreeHoldsTakesItsPlace) {
  const std::string path = DeepIndex::pathFor(catalog());
  auto index = openIndex();
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->addTrees({{kA, treeOf("A", {})}, {kB, treeOf("B", {})}}).isOk());
  ASSERT_TRUE(index->addTrees({{kB, treeOf("B again", {})}, {kC, treeOf("C", {})}}).isOk());
  EXPECT_EQ(labels(*index, {kA, kB, kC}), (std::vector<std::string>{"A", "B again", "C"}));
  // Four trees were added under three keys: "B again" replaced B, and A was left alone.
  EXPECT_EQ(numberFrom(path, "SELECT count(*) FROM diskettes"), 3);
  index.reset();
  index = openIndex();
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->addTrees({{kA, treeOf("A again", {"ONE.TXT"})}, {kB2, treeOf("B2", {})}}).isOk());
  EXPECT_EQ(labels(*index, {kA, kB, kC, kB2}), (std::vector<std::string>{"A again", "B again", "C", "B2"}));
  // Three trees were there. "A again" took the place of A, and only B2 is new.
  EXPECT_EQ(numberFrom(path, "SELECT count(*) FROM diskettes"), 4);
  EXPECT_EQ(numberFrom(path, "SELECT count(*) FROM entries"), 5) << "each tree's SAVES, and ONE.TXT";
}

TEST_F(IndexFixture, ARewriteThatHandsKeysOnTakesEachOnceTheOldOnesAreLetGo) {
  // Two diskettes of one fingerprint change places: each tree takes the other's key.
  auto index = openIndex();
  ASSERT_TRUE(index->addTrees({{kB, treeOf("FIRST", {})}, {kB2, treeOf("SECOND", {})}}).isOk());
  // Each item gives the key in the rewritten catalog, the key the tree has now, and a new tree if
  // the diskette was read anew. The first item thus says that the tree now under kB2 goes to kB.
  ASSERT_TRUE(index->prepareRewrite({{kB, kB2, std::nullopt}, {kB2, kB, std::nullopt}}).isOk());
  // The key's index is unique and SQLite checks it row by row. Were FIRST given kB2 while SECOND
  // still held it, the change would fail, so the old keys have to be let go before the new ones
  // are set.
  const Status s = index->finishRewrite();
  ASSERT_TRUE(s.isOk()) << s.toString();
  EXPECT_EQ(labels(*index, {kB, kB2}), (std::vector<std::string>{"SECOND", "FIRST"}));
}

TEST_F(IndexFixture, ARewriteKeepsBothPairingsUntilItsCatalogIsInPlace) {
  auto index = openIndex();
  ASSERT_TRUE(
      index->addTrees({{kA, treeOf("A", {})}, {kB, treeOf("B1", {})}, {kB2, treeOf("B2", {})}}).isOk());
  ASSERT_TRUE(index->settle({kA, kB, kB2}).isOk());
  // Erasing the first B moves the second B from occurrence 2 to 1; C is read anew.
  const std::vector<DisketteKey> after{kA, kB, kC};
  {
    // kB names B1 in the old catalog and B2 in the new one. C has no old key and brings its tree
    // along, and kB2 is not in the rewritten catalog at all.
    const Status s = index->prepareRewrite(
        {{kA, kA, std::nullopt}, {kB, kB2, std::nullopt}, {kC, std::nullopt, treeOf("C", {})}});
    ASSERT_TRUE(s.isOk()) << s.toString();
  }
  // kB gives B1 here and B2 on the next line, with nothing written in between. The pairing is
  // therefore chosen by the whole list of keys, and a key cannot be looked up by itself while a
  // rewrite is pending.
  EXPECT_EQ(labels(*index, {kA, kB, kB2}), (std::vector<std::string>{"A", "B1", "B2"})) << "the old catalog";
  EXPECT_EQ(labels(*index, after), (std::vector<std::string>{"A", "B2", "C"})) << "the rewritten catalog";

  // The rewrite never came (a kill before the rename): the next writer drops its pairing.
  ASSERT_TRUE(index->settle({kA, kB, kB2}).isOk());
  EXPECT_EQ(labels(*index, {kA, kB, kB2}), (std::vector<std::string>{"A", "B1", "B2"}));
  // kB means B1 again, and the tree of C, which only the dropped pairing held, is gone with it.
  EXPECT_EQ(labels(*index, after), (std::vector<std::string>{"A", "B1", "-"}));

  // It came (a kill after the rename, before finishRewrite): the next writer keeps it.
  {
    const Status s = index->prepareRewrite(
        {{kA, kA, std::nullopt}, {kB, kB2, std::nullopt}, {kC, std::nullopt, treeOf("C", {})}});
    ASSERT_TRUE(s.isOk()) << s.toString();
  }
  // The keys now fit the prepared pairing, so the settle does what finishRewrite would have done.
  // The call to that further down then finds its work done and must still succeed.
  ASSERT_TRUE(index->settle(after).isOk());
  EXPECT_EQ(labels(*index, after), (std::vector<std::string>{"A", "B2", "C"}));
  ASSERT_TRUE(index->finishRewrite().isOk()) << "nothing left to finish is no failure";
  EXPECT_EQ(labels(*index, after), (std::vector<std::string>{"A", "B2", "C"}));
}

TEST_F(IndexFixture, ACatalogNamedByARelativePathHasItsIndexBesideIt) {
  // A data folder given as "build/run-data": the catalog's path is relative to the current folder.
  const std::string relative = std::filesystem::relative(catalog()).string();
  // Makes sure the path tried is a relative one; an absolute path would let the test pass without
  // testing anything.
  ASSERT_NE(relative.front(), '/');
  std::unique_ptr<DeepIndex> index;
  const Status s = DeepIndex::open(host, relative, true, index);
  ASSERT_TRUE(s.isOk()) << s.toString();
  ASSERT_TRUE(index->addTrees({{kA, treeOf("A", {})}}).isOk());
  // Looked for by the absolute path, so an index made in some other folder would not pass.
  EXPECT_TRUE(std::filesystem::exists(DeepIndex::pathFor(catalog())));
}

TEST_F(IndexFixture, AFileThatIsNoIndexOfOursIsRefusedAndLeftAsItIs) {
  const std::string path = DeepIndex::pathFor(catalog());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A sound SQLite database, but with a table that is not the index's and without the
    // application id that kSchema1 sets.
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE mine(x); INSERT INTO mine VALUES(1);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  std::unique_ptr<DeepIndex> index;
  Status s = DeepIndex::open(host, catalog(), true, index);
  EXPECT_FALSE(s.isOk());
  // Refused although the caller allowed creating a file: that permission does not extend to
  // replacing one already there.
  EXPECT_FALSE(index);
  EXPECT_NE(s.message().find(path), std::string::npos) << s.toString();
  EXPECT_NE(s.message().find("another program"), std::string::npos) << s.toString();

  // These bytes lack the header of a SQLite file. The stream is a temporary, closed at the end of
  // the statement, so all of them are written before the index is opened.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
  s = DeepIndex::open(host, catalog(), true, index);
  EXPECT_FALSE(s.isOk()) << "a damaged file";
  EXPECT_NE(s.message().find(path), std::string::npos) << s.toString();
  std::ifstream after(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
            std::string(8192, 'x'));
}

TEST_F(IndexFixture, AFailedWriteLeavesTheIndexAsItWasOrReportsSuccess) {
  // Each host call that an append of one tree makes (opens, reads, writes,
  // syncs, truncations, stats) fails in turn: the index then reads as
  // before, or the append reported success and its tree is there.
  const HostOp ops[] = {HostOp::Open,     HostOp::Write, HostOp::Sync,
                        HostOp::Truncate, HostOp::Stat,  HostOp::Read};
  // Takes the host and the path as arguments because each round below has its own. A failed ASSERT
  // in here ends only the lambda.
  auto indexWithA = [](FaultyHostFiles& h, const std::string& cat, std::unique_ptr<DeepIndex>& index) {
    ASSERT_TRUE(DeepIndex::open(h, cat, true, index).isOk());
    ASSERT_TRUE(index->addTrees({{kA, treeOf("A", {"ONE.TXT"})}}).isOk());
  };
  std::map<HostOp, int> calls;  // what a clean append makes
  {
    std::unique_ptr<DeepIndex> index;
    indexWithA(host, catalog(), index);
    // The calls made by opening the index and adding A are kept out of the counts. The rounds
    // below set their fault at the same point, just before B is added.
    host.clear();
    ASSERT_TRUE(index->addTrees({{kB, treeOf("B", {"TWO.TXT"})}}).isOk());
    for (HostOp op : ops) calls[op] = host.count(op);
  }
  int failures = 0;
  for (HostOp op : ops) {
    for (int n = 1; n <= calls[op]; ++n) {
      // Each round starts from a folder and a host of its own, so nothing a failed write leaves
      // behind reaches the next. The index is declared after the host it uses and is therefore
      // destroyed before it.
      TempDir d;
      FaultyHostFiles h;
      const std::string cat = d.path() + "/DKEEPFIL.TST";
      std::unique_ptr<DeepIndex> index;
      indexWithA(h, cat, index);
      h.failNth(op, n, HostFault::fail(EIO));
      const Status s = index->addTrees({{kB, treeOf("B", {"TWO.TXT"})}});
      // Lifts the fault before the index is closed and opened again, so that the checks read the
      // file without failures of their own.
      h.clear();
      if (!s.isOk()) ++failures;
      index.reset();
      // A new connection judges what is really on disk, whatever the failed write left there.
      // Opening without leave to create means the file has to have survived.
      ASSERT_TRUE(DeepIndex::open(h, cat, false, index).isOk()) << hostOpName(op) << " " << n;
      ASSERT_TRUE(index);
      std::vector<std::optional<IndexedDiskette>> trees;
      ASSERT_TRUE(index->trees({kA, kB}, trees).isOk());
      EXPECT_TRUE(trees[0]) << hostOpName(op) << " " << n;
      // Checks both directions: a reported success whose tree is missing fails, and so does a
      // reported failure whose tree is there.
      EXPECT_EQ(trees[1].has_value(), s.isOk()) << hostOpName(op) << " " << n << ": " << s.toString();
      if (!s.isOk()) {
        EXPECT_NE(s.message().find(index->path()), std::string::npos) << s.toString();
      }
    }
  }
  // The checks above accept a success under a fault, so they would also pass if no fault ever
  // reached the append. This floor rules that out; the failures are counted over all six kinds of
  // call.
  EXPECT_GE(failures, calls[HostOp::Write]) << "every write failed is a failure reported";
}

}  // namespace
}  // namespace dk

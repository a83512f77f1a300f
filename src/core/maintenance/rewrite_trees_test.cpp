// The deep index follows the interactive commands that rewrite a catalog:
// erase keeps each diskette's tree under its new key and drops the tree of
// a diskette erased whole; concatenation gives the output both inputs'
// trees; conversion leaves no old tree paired; mark and the user fields
// change no key. An index that is not ours is told of and left alone while
// the catalog changes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "catalog_invariants.h"
#include "cli_test_support.h"
#include "deep_index/diskette_key.h"
#include "fixture_support.h"
#include "image_builder.h"
#include "index_invariants.h"
#include "maintenance/concatenate_catalogs.h"
#include "maintenance/mark_erase.h"
#include "maintenance_test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using namespace dk::testing;
using fat::DiskFormat;
using fat::ImageBuilder;

constexpr uint16_t kDate = fat::dosDate(1994, 5, 6);
constexpr uint16_t kTime = fat::dosTime(10, 20);

struct TreesMachine : MaintenanceMachine {
  TreesMachine() { fs::create_directories(dir.path() + "/img"); }

  // A diskette whose root holds `files` and a folder SUB with `deep` in it.
  std::string image(const std::string& name, const std::string& label,
                    const std::vector<std::string>& rootFiles, const std::string& deep) const {
    ImageBuilder b(DiskFormat::k360K);
    b.label(label, kDate, kTime);
    for (const std::string& f : rootFiles) b.file(f, 10, kDate, kTime);
    b.dir("SUB", kDate, kTime).file("SUB/" + deep, 20, kDate, kTime);
    std::string path = dir.path() + "/img/" + name + ".img";
    fat::writeFile(path, fat::mustBuild(b));
    return path;
  }
  void scan(const std::string& ext, const std::vector<std::string>& images) const {
    CliRunner cli;
    cli.drives = DriveMap::defaults(dir.path());
    std::vector<std::string> args{"B:" + ext, "--again"};
    args.insert(args.end(), images.begin(), images.end());
    const CliRun r = cli.run("scan", args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Sets the mark flag of the records (2 and on) listed.
  void markRecords(const std::vector<int>& records, const std::string& ext = "ABC") const {
    std::string bytes = fileBytes(ext);
    for (int n : records) bytes[static_cast<size_t>(n - 1) * kRecordLength] = 'D';
    putCatalog(bytes, ext);
  }
  IndexPairing pairing(const std::string& ext = "ABC") const { return readIndexPairing(catalogPath(ext)); }
  // The deep names (in SUB) of each diskette's tree, "-" for none.
  std::vector<std::string> deepNames(const std::string& ext = "ABC") const {
    std::vector<std::string> names;
    for (const auto& t : pairing(ext).trees) {
      std::string name = "-";
      if (t)
        for (const IndexedEntry& e : t->entries)
          if (e.depth == 1) name = e.name;
      names.push_back(name);
    }
    return names;
  }
  // The labels typed, Esc, then a blank for each warning and the menu.
  RunEnd erase(const std::vector<std::string>& labels, int warnings = 0) {
    fake.type("abc");
    for (const std::string& l : labels) fake.type(l + "\r");
    fake.esc();
    fake.type(std::string(static_cast<size_t>(warnings) + 1, ' '));
    return run([&] { markOrEraseEntries(p, MarkMode::Erase); });
  }
};

// Records: WORK 2-4 (A.TXT, B.TXT, SUB), 5 its label; DATA 6-7, 8; TWIN 9-10, 11;
// TWIN 12-13, 14 (the same records: one fingerprint, two occurrences).
void threeKinds(TreesMachine& m) {
  m.scan("ABC",
         {m.image("work", "WORK", {"A.TXT", "B.TXT"}, "WORKDEEP.TXT"),
          m.image("data", "DATA", {"D.TXT"}, "DATADEEP.TXT"), m.image("twin1", "TWIN", {"T.TXT"}, "ONE.TXT"),
          m.image("twin2", "TWIN", {"T.TXT"}, "TWO.TXT")});
}

TEST(RewriteTrees, EraseKeepsEachDisketteItsOwnTree) {
  struct Case {
    const char* what;
    std::vector<int> marked;
    std::vector<std::string> labels;
    std::vector<std::string> deep;  // each remaining diskette's deep name, in order
  } cases[] = {
      {"one file of a diskette", {3}, {"work"}, {"WORKDEEP.TXT", "DATADEEP.TXT", "ONE.TXT", "TWO.TXT"}},
      {"a diskette whole", {6, 7, 8}, {"data"}, {"WORKDEEP.TXT", "ONE.TXT", "TWO.TXT"}},
      // The second twin moves to occurrence 1, where the first one's tree was.
      {"the first of two twins", {9, 10, 11}, {"twin"}, {"WORKDEEP.TXT", "DATADEEP.TXT", "TWO.TXT"}},
      {"the second of two twins", {12, 13, 14}, {"twin"}, {"WORKDEEP.TXT", "DATADEEP.TXT", "ONE.TXT"}},
      // Its label record gone, a diskette's files join the next diskette, whose tree stays its own.
      {"a label record alone", {5}, {"work"}, {"DATADEEP.TXT", "ONE.TXT", "TWO.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreesMachine m;
    threeKinds(m);
    m.markRecords(c.marked);
    ASSERT_EQ(m.erase(c.labels), RunEnd::BackToMenu);
    const IndexPairing after = m.pairing();
    EXPECT_EQ(after.problem, "");
    EXPECT_EQ(m.deepNames(), c.deep);
    EXPECT_EQ(m.linesContaining("index.sqlite"), 0u);
  }
}

// The trees the index file holds, paired or not.
int64_t treesInFile(const std::string& indexPath) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(indexPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM diskettes", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return n;
}

// The index then holds no tree but the catalog's: nothing erased stays behind in it.
TEST(RewriteTrees, EraseLeavesNoOrphanInTheIndex) {
  TreesMachine m;
  threeKinds(m);
  m.markRecords({6, 7, 8, 9, 10, 11});
  ASSERT_EQ(m.erase({"data", "twin"}), RunEnd::BackToMenu);
  EXPECT_EQ(m.pairing().treeCount(), 2u);
  EXPECT_EQ(treesInFile(m.catalogPath() + ".index.sqlite"), 2);
}

TEST(RewriteTrees, ConcatenationGivesTheOutputBothInputsTrees) {
  TreesMachine m;
  const std::string twin1 = m.image("twin1", "TWIN", {"T.TXT"}, "ONE.TXT");
  const std::string twin2 = m.image("twin2", "TWIN", {"T.TXT"}, "TWO.TXT");
  m.scan("AB", {m.image("work", "WORK", {"A.TXT"}, "WORKDEEP.TXT"), twin2});
  m.scan("CD", {twin1, m.image("data", "DATA", {"D.TXT"}, "DATADEEP.TXT")});
  for (const bool oldOutput : {false, true}) {
    SCOPED_TRACE(oldOutput ? "over an old output" : "a new output");
    fs::remove(m.catalogPath("OUT"));
    fs::remove(m.catalogPath("OUT") + ".index.sqlite");
    if (oldOutput) m.scan("OUT", {m.image("old", "OLD", {"O.TXT"}, "OLDDEEP.TXT")});
    const std::string ab = m.fileBytes("AB"), abIndex = readHostFile(m.catalogPath("AB") + ".index.sqlite");
    m.fake.type("ab\rcd\rout ");
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu);
    const IndexPairing out = m.pairing("OUT");
    EXPECT_EQ(out.problem, "");
    // The twin of AB is the first TWIN of the output, CD's the second.
    EXPECT_EQ(m.deepNames("OUT"),
              (std::vector<std::string>{"WORKDEEP.TXT", "TWO.TXT", "ONE.TXT", "DATADEEP.TXT"}));
    EXPECT_EQ(treesInFile(m.catalogPath("OUT") + ".index.sqlite"), 4) << "the old output's tree is gone";
    EXPECT_EQ(m.fileBytes("AB"), ab);
    EXPECT_EQ(readHostFile(m.catalogPath("AB") + ".index.sqlite"), abIndex) << "an input is only read";
  }
}

// A catalog without an index gets none from an erase or a join without trees.
TEST(RewriteTrees, NoIndexIsMadeWhereThereAreNoTrees) {
  TreesMachine m;
  m.putCatalog({fileEntry("A", "TXT", "WORK", 'D'), diskEntry("WORK"), fileEntry("B", "TXT", "DATA"),
                diskEntry("DATA")});
  m.putCatalog({fileEntry("C", "TXT", "MORE"), diskEntry("MORE")}, "CD");
  ASSERT_EQ(m.erase({"work"}), RunEnd::BackToMenu);
  m.fake.type("abccd\rout ");
  ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu);
  for (const char* ext : {"ABC", "CD", "OUT"})
    EXPECT_FALSE(fs::exists(m.catalogPath(ext) + ".index.sqlite")) << ext;
}

// Another program's database where the index would be: the erase and the
// join go on, say that the index was not written, and leave it byte for byte.
TEST(RewriteTrees, AnIndexNotOursIsToldOfAndLeftAlone) {
  const std::string foreign = "SQLite format 3" + std::string(1, '\0') + std::string(4096, 'x');
  {
    TreesMachine m;
    threeKinds(m);
    m.markRecords({6, 7, 8});
    spit(m.catalogPath() + ".index.sqlite", foreign);
    ASSERT_EQ(m.erase({"data"}, 1), RunEnd::BackToMenu);
    EXPECT_EQ(m.header().labelCount, 3);
    EXPECT_EQ(m.linesContaining("DKEEPFIL.ABC.index.sqlite not written ("), 1u);
    EXPECT_EQ(m.linesContaining("): root entries only"), 1u);
    EXPECT_EQ(readHostFile(m.catalogPath() + ".index.sqlite"), foreign);
  }
  {
    TreesMachine m;
    m.scan("AB", {m.image("work", "WORK", {"A.TXT"}, "WORKDEEP.TXT")});
    m.scan("CD", {m.image("data", "DATA", {"D.TXT"}, "DATADEEP.TXT")});
    m.putCatalog({fileEntry("O", "TXT", "OLD"), diskEntry("OLD")}, "OUT");
    spit(m.catalogPath("OUT") + ".index.sqlite", foreign);
    m.fake.type("ab\rcd\rout  ");  // a blank past the warning
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu);
    EXPECT_EQ(m.header("OUT").labelCount, 2);
    EXPECT_EQ(m.linesContaining("DKEEPFIL.OUT.index.sqlite not written ("), 1u);
    EXPECT_EQ(readHostFile(m.catalogPath("OUT") + ".index.sqlite"), foreign);
  }
  {
    // An input's index not ours: its diskettes come with their root entries, the other input's with trees.
    TreesMachine m;
    m.scan("AB", {m.image("work", "WORK", {"A.TXT"}, "WORKDEEP.TXT")});
    m.scan("CD", {m.image("data", "DATA", {"D.TXT"}, "DATADEEP.TXT")});
    spit(m.catalogPath("AB") + ".index.sqlite", foreign);
    m.fake.type("ab\rcd\rout  ");
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu);
    EXPECT_EQ(m.linesContaining("DKEEPFIL.AB.index.sqlite not read ("), 1u);
    EXPECT_EQ(m.deepNames("OUT"), (std::vector<std::string>{"-", "DATADEEP.TXT"}));
    EXPECT_EQ(readHostFile(m.catalogPath("AB") + ".index.sqlite"), foreign);
  }
}

// Mark and the four user fields are outside a diskette's fingerprint: a
// catalog marked or described keeps every tree; what identifies the
// diskette does not.
TEST(RewriteTrees, MarksAndUserFieldsChangeNoKey) {
  const std::vector<CatalogRecord> base{fileEntry("A", "TXT", "WORK"), diskEntry("WORK")};
  const uint64_t fingerprint = disketteFingerprint(base);
  struct Case {
    const char* what;
    size_t record;
    Field field;
    const char* value;
    bool sameKey;
  } cases[] = {
      {"a file's mark", 0, field::markFlag, "D", true},
      {"the label record's mark", 1, field::markFlag, "D", true},
      {"a file's user fields", 0, field::annotation, "01Command interpreter", true},
      {"the label record's user fields", 1, field::annotation, "Backup", true},
      {"a file's name", 0, field::fileName, "B", false},
      {"a file's size", 0, field::sizeText, "   101", false},
      {"the label", 1, field::volumeLabel, "WORK2", false},
  };
  for (const Case& c : cases) {
    std::vector<CatalogRecord> changed = base;
    changed[c.record].setLeft(c.field, c.value);
    EXPECT_EQ(disketteFingerprint(changed) == fingerprint, c.sameKey) << c.what;
  }
  // And through the command: mark switches flags in place, every tree stays.
  TreesMachine m;
  threeKinds(m);
  m.fake.type("abcwork\rtwin\r");
  m.fake.esc();
  m.fake.type(" ");
  ASSERT_EQ(m.run([&] { markOrEraseEntries(m.p, MarkMode::Mark); }), RunEnd::BackToMenu);
  const IndexPairing after = m.pairing();
  EXPECT_EQ(after.problem, "");
  EXPECT_EQ(after.treeCount(), 4u);
}

}  // namespace
}  // namespace dk

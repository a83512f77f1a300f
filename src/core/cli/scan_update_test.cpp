// scan of a diskette already in the catalog (skipped, or --again), scan
// --update and verify, on diskette images made by the image builder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "catalog/catalog.h"
#include "cli/verify_command.h"
#include "cli_fault_sweep.h"
#include "cli_test_support.h"
#include "fixture_support.h"
#include "test_machine.h"
#include "test_paths.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::dosDate;
using fat::dosTime;
using fat::ImageBuilder;

const uint16_t kDate = dosDate(1985, 1, 5), kTime = dosTime(15, 5);

// WORK as first catalogued, and as it is after a file was added, one removed and one resized.
ImageBuilder workBefore(std::string_view label = "WORK") {
  ImageBuilder b(DiskFormat::k360K);
  b.label(label)
      .file("COMMAND.COM", 25307, kDate, kTime)
      .file("LETTER.DOC", 4218, kDate, kTime)
      .file("OLD.TXT", 5, kDate, kTime)
      .file("TAX85.WKS", 9000, kDate, kTime)
      .dir("GAMES", kDate, kTime);
  return b;
}
ImageBuilder workAfter(std::string_view label = "WORK") {
  ImageBuilder b(DiskFormat::k360K);
  b.label(label)
      .file("COMMAND.COM", 25307, kDate, kTime)
      .file("LETTER.DOC", 5120, dosDate(1986, 2, 1), dosTime(9, 30))  // resized
      .file("TAX85.WKS", 9000, kDate, kTime)
      .dir("GAMES", kDate, kTime)
      .file("NEW.TXT", 77, kDate, kTime);  // added; OLD.TXT removed
  return b;
}
ImageBuilder plain() {
  ImageBuilder b(DiskFormat::k360K);
  b.file("A.TXT", 10, kDate, kTime).file("B.TXT", 20, kDate, kTime);
  return b;
}
ImageBuilder games(std::string_view label = "GAMES 85") {
  ImageBuilder b(DiskFormat::k720K);
  b.label(label).file("ROGUE.EXE", 60000, kDate, kTime);
  return b;
}

struct Machine {
  TempDir dir;
  CliRunner cli;
  Machine() {
    cli.drives = DriveMap::defaults(dir.path());
    fs::create_directories(dir.path() + "/img");
  }
  std::string image(const std::string& name, const ImageBuilder& b) const {
    std::string path = dir.path() + "/img/" + name;
    fat::writeFile(path, fat::mustBuild(b));
    return path;
  }
  std::string catalog() const { return slurp(dir.path() + "/B/DKEEPFIL.ABC"); }
  CliRun run(const std::string& command, const std::vector<std::string>& args) const {
    return cli.run(command, args);
  }
};

// The records of a catalog file, 87 bytes each, the header first.
std::vector<std::string> recordsOf(const std::string& bytes) {
  std::vector<std::string> records;
  for (size_t at = 0; at + kRecordLength <= bytes.size(); at += kRecordLength)
    records.push_back(bytes.substr(at, kRecordLength));
  return records;
}

// Types the four user fields (and a mark) into every record whose name is `entryName` (11 bytes).
void describe(const std::string& catalogPath, std::string_view entryName, std::string_view annotation,
              char mark = ' ') {
  std::string bytes = slurp(catalogPath);
  for (size_t at = kRecordLength; at + kRecordLength <= bytes.size(); at += kRecordLength) {
    if (std::string_view(bytes).substr(at + 1, 11) != entryName) continue;
    bytes[at] = mark;
    bytes.replace(at + 40, 46, fitLeft(annotation, 46));
  }
  spit(catalogPath, bytes);
}

// A catalog's records with every mark and user field blanked: what a scan writes.
std::vector<std::string> withoutUserFields(const std::string& bytes) {
  std::vector<std::string> records = recordsOf(bytes);
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i][0] == 'D') records[i][0] = ' ';
    records[i].replace(40, 46, std::string(46, ' '));
  }
  return records;
}

// --- No silent duplicates ------------------------------------------------------

TEST(ScanDuplicates, ADisketteAlreadyCataloguedIsSkippedWithWhereItIs) {
  Machine m;
  const std::string work = m.image("work.img", workBefore()), flat = m.image("plain.img", plain());
  ASSERT_EQ(m.run("scan", {"B:ABC", work, flat}).status, exitcode::kOk);
  const std::string first = m.catalog();

  // The same two again, and a copy of WORK under another file name: nothing is added.
  const std::string copy = m.image("copy.img", workBefore());
  const CliRun r = m.run("scan", {"B:ABC", work, flat, copy});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(m.catalog(), first);
  EXPECT_NE(r.out.find("work.img: WORK, 5 files, 38530 bytes - already in B:DKEEPFIL.ABC (record 7), not "
                       "catalogued again\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("plain.img: (no label), 2 files, 30 bytes - already in B:DKEEPFIL.ABC (record 10)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("copy.img: WORK, 5 files, 38530 bytes - already in B:DKEEPFIL.ABC (record 7)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("Catalogued 0 diskettes (0 entries); 3 already in the catalog.\nB:DKEEPFIL.ABC holds "),
      std::string::npos)
      << r.out;

  // --again catalogues them anyway, as a plain scan always did.
  const CliRun again = m.run("scan", {"B:ABC", "--again", work});
  EXPECT_EQ(again.status, exitcode::kOk);
  EXPECT_NE(again.out.find("Catalogued 1 diskette (6 entries)"), std::string::npos) << again.out;
  EXPECT_EQ(recordsOf(m.catalog()).size(), recordsOf(first).size() + 6);
}

// What makes two diskettes the same: the label (when the diskette has one)
// and every file entry's name, extension, size, date and time.
TEST(ScanDuplicates, TheSameDisketteIsTheSameLabelAndTheSameEntries) {
  struct Case {
    std::string what;
    ImageBuilder second;
    bool same;
  };
  ImageBuilder relabelled(DiskFormat::k360K);
  relabelled.label("WORK2")
      .file("COMMAND.COM", 25307, kDate, kTime)
      .file("LETTER.DOC", 4218, kDate, kTime)
      .file("OLD.TXT", 5, kDate, kTime)
      .file("TAX85.WKS", 9000, kDate, kTime)
      .dir("GAMES", kDate, kTime);
  ImageBuilder touched(DiskFormat::k360K);
  touched.label("WORK")
      .file("COMMAND.COM", 25307, kDate, kTime)
      .file("LETTER.DOC", 4218, kDate, dosTime(15, 6))
      .file("OLD.TXT", 5, kDate, kTime)
      .file("TAX85.WKS", 9000, kDate, kTime)
      .dir("GAMES", kDate, kTime);
  ImageBuilder reordered(DiskFormat::k720K);  // another format, the same entries in another order
  reordered.label("WORK")
      .dir("GAMES", kDate, kTime)
      .file("TAX85.WKS", 9000, kDate, kTime)
      .file("OLD.TXT", 5, kDate, kTime)
      .file("LETTER.DOC", 4218, kDate, kTime)
      .file("COMMAND.COM", 25307, kDate, kTime);
  ImageBuilder unlabelled(DiskFormat::k360K);  // no label: compared by its entries alone
  unlabelled.file("COMMAND.COM", 25307, kDate, kTime)
      .file("LETTER.DOC", 4218, kDate, kTime)
      .file("OLD.TXT", 5, kDate, kTime)
      .file("TAX85.WKS", 9000, kDate, kTime)
      .dir("GAMES", kDate, kTime);
  ImageBuilder fewer(DiskFormat::k360K);
  fewer.label("WORK").file("COMMAND.COM", 25307, kDate, kTime);
  const Case cases[] = {
      {"the same image", workBefore(), true},           {"entries in another order", reordered, true},
      {"no label, the same entries", unlabelled, true}, {"another label", relabelled, false},
      {"a time one minute later", touched, false},      {"fewer files", fewer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    ASSERT_EQ(m.run("scan", {"B:ABC", m.image("a.img", workBefore())}).status, exitcode::kOk);
    const CliRun r = m.run("scan", {"B:ABC", m.image("b.img", c.second)});
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    EXPECT_EQ(r.out.find("already in") != std::string::npos, c.same) << r.out;
    EXPECT_EQ(checkCatalog(m.catalog()).counts.labelCount, c.same ? 1 : 2);
  }
}

TEST(ScanDuplicates, TwoCopiesInOneBatchAreCataloguedOnce) {
  Machine m;
  const CliRun r = m.run("scan", {"B:ABC", m.image("1.img", games()), m.image("2.img", games())});
  EXPECT_EQ(r.status, exitcode::kOk);
  EXPECT_NE(r.out.find("2.img: GAMES 85, 1 file, 60000 bytes - already in B:DKEEPFIL.ABC (record 3)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(recordsOf(m.catalog()).size(), 4u);  // header, ROGUE.EXE, its label record, the end record
}

// A full catalog still says of a diskette it holds that it is there, instead
// of stopping the scan at its limit.
// A catalog that takes no diskette any more is not read into: a scan stops
// before its first image, and says how many it did not read.
TEST(ScanDuplicates, AFullCatalogStopsTheScanBeforeAnyImage) {
  Machine m;
  const std::string game = m.image("games.img", games());
  std::string bytes;
  auto add = [&bytes](const CatalogRecord& r) { bytes.append(r.bytes.data(), kRecordLength); };
  add(headerRecord({2, 9885, 9887}));
  for (int i = 0; i < 9884; ++i) add(fileRecord("FILL", "DAT", 1, 0, 0, "FILL"));
  add(volumeLabelRecord(9884, 9884, "FILL"));
  add(fileRecord("ROGUE", "EXE", 60000, kDate, kTime, "GAMES 85"));
  add(volumeLabelRecord(1, 60000, "GAMES 85"));
  add(endRecord());
  spit(m.dir.path() + "/B/DKEEPFIL.ABC", bytes);
  const CliRun r = m.run("scan", {"B:ABC", game, m.image("work.img", workBefore())});
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_EQ(r.err, "dirkeep scan: B:DKEEPFIL.ABC is full (9887 entries) - scan stopped, 2 images not read\n");
  EXPECT_EQ(r.out.find("already"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Catalogued 0 diskettes (0 entries); 2 not catalogued."), std::string::npos) << r.out;
  EXPECT_EQ(m.catalog(), bytes);
}

// --- scan --update -----------------------------------------------------------

struct UpdateCase : Machine {
  std::string path = dir.path() + "/B/DKEEPFIL.ABC";
  std::string work = image("work.img", workBefore()), flat = image("plain.img", plain()),
              game = image("games.img", games());
  std::string described;  // the catalog with its descriptions typed in

  UpdateCase() {
    EXPECT_EQ(run("scan", {"B:ABC", work, flat, game}).status, exitcode::kOk);
    describe(path, "COMMAND COM", "OSCommand interpreter <b>&amp;   DOS 3.1 IBM PC");
    describe(path, "LETTER  DOC", "LTRe: \"Bob\", caf\x82 \xe1          PART 1  HOME", 'D');
    describe(path, "OLD     TXT", "XXgone soon");
    describe(path, "    DISK   ", "DKthe work diskette");  // every label record
    described = slurp(path);
    image("work.img", workAfter());  // the diskette changed
  }
};

TEST(ScanUpdate, ReplacesTheDisketteWhereItStandsKeepingWhatWasTyped) {
  UpdateCase m;
  const CliRun r = m.run("scan", {"B:ABC", "--update", m.work, m.flat, m.game});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(
      r.out.find("work.img: WORK, 5 files, 39504 bytes - updated at record 7: 1 added, 1 removed, 4 kept\n"),
      std::string::npos)
      << r.out;
  // Each line of the summary fits 80 columns.
  EXPECT_NE(r.out.find("Updated 1 diskette (1 file added, 1 removed, 4 kept).\nCatalogued 0 diskettes (0 "
                       "entries); 2 already in the catalog.\nB:DKEEPFIL.ABC holds 3 diskettes, 8 files, 11 "
                       "entries.\n"),
            std::string::npos)
      << r.out;
  const std::string now = m.catalog();
  const CatalogCheck check = checkCatalog(now, {.diskettes = true});
  EXPECT_TRUE(check.ok()) << check.problem;
  EXPECT_EQ(check.counts, (HeaderCounts{3, 8, 11}));

  // Without the user fields, the catalog is what a scan of the diskettes as they are now writes.
  Machine fresh;
  ASSERT_EQ(fresh
                .run("scan", {"B:ABC", fresh.image("w.img", workAfter()), fresh.image("p.img", plain()),
                              fresh.image("g.img", games())})
                .status,
            exitcode::kOk);
  EXPECT_EQ(withoutUserFields(now), withoutUserFields(fresh.catalog()));

  // What was typed survives byte for byte, the mark too; the other diskettes are untouched.
  const std::vector<std::string> before = recordsOf(m.described), after = recordsOf(now);
  auto find = [](const std::vector<std::string>& records, std::string_view name, std::string_view label) {
    for (const std::string& record : records)
      if (std::string_view(record).substr(1, 11) == name &&
          std::string_view(record).substr(29, 11) == fitLeft(label, 11))
        return record;
    return std::string();
  };
  for (std::string_view name : {"COMMAND COM", "LETTER  DOC", "TAX85   WKS", "    DISK   "}) {
    SCOPED_TRACE(std::string(name));
    const std::string b = find(before, name, "WORK"), a = find(after, name, "WORK");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a.substr(40, 46), b.substr(40, 46));
  }
  EXPECT_EQ(find(after, "LETTER  DOC", "WORK").substr(12, 17), "  5120 20186 930A");
  EXPECT_TRUE(find(after, "OLD     TXT", "WORK").empty());
  EXPECT_EQ(find(after, "NEW     TXT", "WORK").substr(40, 46), std::string(46, ' '));
  EXPECT_EQ(std::vector<std::string>(after.begin() + 7, after.end()),
            std::vector<std::string>(before.begin() + 7, before.end()))
      << "PLAIN and GAMES 85 stand as they were";

  // Updated once, the diskette is the same as the catalog's: a second update changes nothing.
  const CliRun again = m.run("scan", {"B:ABC", "--update", m.work});
  EXPECT_NE(again.out.find("already in B:DKEEPFIL.ABC (record 7)"), std::string::npos) << again.out;
  EXPECT_EQ(m.catalog(), now);
}

TEST(ScanUpdate, NewLabelsAreAppendedAndAnAmbiguousLabelIsRefused) {
  UpdateCase m;
  // A second diskette labelled WORK (appended with --again): WORK is now ambiguous.
  ASSERT_EQ(m.run("scan", {"B:ABC", "--again", m.image("copy.img", workBefore())}).status, exitcode::kOk);
  const std::string before = m.catalog();
  ImageBuilder fresh(DiskFormat::k360K);
  fresh.label("FRESH").file("X.BAS", 1, kDate, kTime);
  const std::string added = m.image("fresh.img", fresh);
  const CliRun r = m.run("scan", {"B:ABC", "--update", m.work, added});
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_NE(
      r.err.find("work.img: label WORK is on 2 diskettes in B:DKEEPFIL.ABC (records 7, 18) - not updated"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("fresh.img: FRESH, 1 file, 1 byte\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Catalogued 1 diskette (2 entries); 1 failed.\nB:DKEEPFIL.ABC holds"),
            std::string::npos)
      << r.out;
  const std::string now = m.catalog();
  const size_t two = size_t{2} * kRecordLength;
  ASSERT_EQ(now.size(), before.size() + two);
  EXPECT_EQ(now.substr(kRecordLength, before.size() - two), before.substr(kRecordLength, before.size() - two))
      << "every diskette that was there is untouched";
}

TEST(ScanUpdate, AnotherHolderOfTheCatalogRefusesItAndNothingChanges) {
  UpdateCase m;
  DosFiles files(DriveMap::defaults(m.dir.path()));
  std::unique_ptr<Catalog> held;
  ASSERT_TRUE(Catalog::open(files, 'B', "ABC", CatalogUse::MustExist, CatalogAccess::Read, held).isOk());
  const CliRun r = m.run("scan", {"B:ABC", "--update", m.work});
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_NE(r.err.find("B:DKEEPFIL.ABC: in use by"), std::string::npos) << r.err;
  EXPECT_EQ(m.catalog(), m.described);
}

TEST(ScanUpdate, AgainAndUpdateTogetherAreBadUsage) {
  UpdateCase m;
  const CliRun r = m.run("scan", {"B:ABC", "--update", "--again", m.work});
  EXPECT_EQ(r.status, exitcode::kUsage);
  EXPECT_NE(r.err.find("excludes"), std::string::npos) << r.err;
  EXPECT_EQ(m.catalog(), m.described);
}

// The rewrite of --update under every file fault: failure leaves the catalog
// byte for byte as it was, success means every diskette is in it.
TEST(ScanUpdate, FaultSweepOfTheRewrite) {
  CliScenario s;
  s.name = "scan --update";
  s.setUp = [](const std::string& data) {
    CliRunner cli;
    cli.drives = DriveMap::defaults(data);
    fs::create_directories(data + "/img");
    fat::writeFile(data + "/img/work.img", fat::mustBuild(workBefore()));
    fat::writeFile(data + "/img/games.img", fat::mustBuild(games()));
    ASSERT_EQ(cli.run("scan", {"B:ABC", data + "/img/work.img", data + "/img/games.img"}).status, 0);
    describe(data + "/B/DKEEPFIL.ABC", "LETTER  DOC", "LTkept");
    fat::writeFile(data + "/img/work.img", fat::mustBuild(workAfter()));
    ImageBuilder fresh(DiskFormat::k360K);
    fat::writeFile(data + "/img/fresh.img",
                   fat::mustBuild(fresh.label("FRESH").file("X.BAS", 1, kDate, kTime)));
  };
  s.command = "scan";
  s.args = [](const std::string& data) {
    return std::vector<std::string>{"B:ABC", "--update", data + "/img/work.img", data + "/img/games.img",
                                    data + "/img/fresh.img"};
  };
  s.catalogs = {"B/DKEEPFIL.ABC"};
  s.shape.diskettes = true;
  const SweepReport report = sweepCliFaults(s);
  EXPECT_GT(report.runs, 5) << report.summary();
  RecordProperty("sweep", report.summary());
  EXPECT_EQ(report.faultsFired, report.runs) << report.summary();
  for (const std::string& f : report.failures) ADD_FAILURE() << f;
}

// --- scan --update by serial ------------------------------------------------------

constexpr uint32_t kWorkSerial = 0x1111'AAAA, kGamesSerial = 0x3333'CCCC;

ImageBuilder withSerial(ImageBuilder b, uint32_t serial) {
  b.serial(serial);
  return b;
}

// WORK, PLAIN and GAMES 85 catalogued with their trees: WORK and GAMES 85
// with serials of their own, PLAIN with 0 (as tools that write none leave it).
struct SerialCase : Machine {
  std::string path = dir.path() + "/B/DKEEPFIL.ABC";
  SerialCase() {
    ImageBuilder work = workBefore(), flat = plain(), game = games();
    work.serial(kWorkSerial);
    flat.serial(0);
    game.serial(kGamesSerial);
    EXPECT_EQ(
        run("scan", {"B:ABC", image("work.img", work), image("plain.img", flat), image("games.img", game)})
            .status,
        exitcode::kOk);
  }
  std::string index() const { return path + ".index.sqlite"; }
};

TEST(ScanUpdateBySerial, ARelabelledDisketteTakesThePlaceOfTheOneItsSerialIsOn) {
  SerialCase m;
  describe(m.path, "LETTER  DOC", "LTtyped before", 'D');
  describe(m.path, "    DISK   ", "DKthe work diskette");
  const std::string described = m.catalog();
  const std::string work2 = m.image("work2.img", withSerial(workAfter("WORK2"), kWorkSerial));
  const CliRun r = m.run("scan", {"B:ABC", "--update", work2});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(
      r.out.find("work2.img: WORK2, 5 files, 39504 bytes - updated at record 7 (relabelled WORK -> WORK2, "
                 "found by its serial 1111-AAAA): 1 added, 1 removed, 4 kept\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Updated 1 diskette (1 file added, 1 removed, 4 kept).\n"), std::string::npos)
      << r.out;

  // The catalog is what a scan of the diskettes as they are now writes, what was typed kept.
  const std::string now = m.catalog();
  const CatalogCheck check = checkCatalog(now, {.diskettes = true});
  EXPECT_TRUE(check.ok()) << check.problem;
  EXPECT_EQ(check.counts, (HeaderCounts{3, 8, 11}));
  Machine fresh;
  ASSERT_EQ(fresh
                .run("scan", {"B:ABC", fresh.image("w.img", withSerial(workAfter("WORK2"), 1)),
                              fresh.image("p.img", plain()), fresh.image("g.img", games())})
                .status,
            exitcode::kOk);
  EXPECT_EQ(withoutUserFields(now), withoutUserFields(fresh.catalog()));
  const std::vector<std::string> before = recordsOf(described), after = recordsOf(now);
  for (const std::string& record : after) {
    if (record.substr(29, 11) != fitLeft("WORK2", 11)) continue;
    const std::string_view name = std::string_view(record).substr(1, 11);
    if (name == "LETTER  DOC") {
      EXPECT_EQ(record[0], 'D');
      EXPECT_EQ(record.substr(40, 46), fitLeft("LTtyped before", 46)) << record;
    } else if (name == "    DISK   ") {
      EXPECT_EQ(record.substr(40, 46), fitLeft("DKthe work diskette", 46)) << record;
    }
  }
  EXPECT_EQ(std::vector<std::string>(after.begin() + 7, after.end()),
            std::vector<std::string>(before.begin() + 7, before.end()))
      << "PLAIN and GAMES 85 stand as they were";

  // Its tree is the one read now, under its new label; the old label is gone.
  const CliRun tree = m.run("tree", {"B:ABC", "WORK2"});
  EXPECT_EQ(tree.status, exitcode::kOk) << tree.err;
  EXPECT_NE(tree.out.find("read from " + work2), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("serial 1111-AAAA"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("NEW.TXT"), std::string::npos) << tree.out;
  EXPECT_EQ(m.run("tree", {"B:ABC", "WORK"}).status, exitcode::kFailure);

  // Updated once, it is the catalog's diskette: it verifies, and a second update changes nothing.
  EXPECT_EQ(m.run("verify", {"B:ABC", work2}).status, exitcode::kOk);
  const CliRun again = m.run("scan", {"B:ABC", "--update", work2});
  EXPECT_NE(again.out.find("already in B:DKEEPFIL.ABC (record 7)"), std::string::npos) << again.out;
  EXPECT_EQ(m.catalog(), now);
}

// When the serial pairs the diskette read, and when it falls back to the label.
TEST(ScanUpdateBySerial, TheSerialPairsOnlyWhenOneCatalogDisketteAndNoOtherReadHasIt) {
  struct Case {
    std::string what;
    std::function<void(SerialCase&)> before;  // besides the catalog of WORK, PLAIN and GAMES 85
    std::vector<std::pair<std::string, ImageBuilder>> images;
    int status;
    std::vector<std::string> out;  // each in standard output
    std::string err;               // in standard error ("" for none at all)
    int labels;                    // diskettes in the catalog afterwards
  };
  const Case cases[] = {
      {"a serial one diskette has, the files unchanged",
       {},
       {{"work2.img", withSerial(workBefore("WORK2"), kWorkSerial)}},
       exitcode::kOk,
       {"work2.img: WORK2, 5 files, 38530 bytes - updated at record 7 (relabelled WORK -> WORK2, found by "
        "its "
        "serial 1111-AAAA): 0 added, 0 removed, 5 kept\n"},
       "",
       3},
      {"a serial two diskettes share (a copy made sector by sector, relabelled)",
       [](SerialCase& m) {
         ASSERT_EQ(
             m.run("scan", {"B:ABC", m.image("copy.img", withSerial(workBefore("BACKUP"), kWorkSerial))})
                 .status,
             exitcode::kOk);
       },
       {{"work2.img", withSerial(workAfter("WORK2"), kWorkSerial)}},
       exitcode::kOk,
       {"work2.img: WORK2, 5 files, 39504 bytes\n", "Updated 0 diskettes"},
       "",
       5},
      {"no serial (a boot sector without the extended record)",
       {},
       {{"work2.img", withSerial(workAfter("WORK2"), kWorkSerial).withoutExtendedBootRecord()}},
       exitcode::kOk,
       {"work2.img: WORK2, 5 files, 39504 bytes\n"},
       "",
       4},
      {"serial 0, though one diskette alone has it",
       {},
       {{"plain2.img", withSerial(plain().label("PLAIN2"), 0)}},
       exitcode::kOk,
       {"plain2.img: PLAIN2, 2 files, 30 bytes\n"},
       "",
       4},
      {"no tree of the catalog's diskettes (the deep index gone)",
       [](SerialCase& m) { ASSERT_TRUE(fs::remove(m.index())); },
       {{"work2.img", withSerial(workAfter("WORK2"), kWorkSerial)}},
       exitcode::kOk,
       {"work2.img: WORK2, 5 files, 39504 bytes\n"},
       "",
       4},
      {"an unlabelled diskette: found by its serial",
       {},
       {{"bare.img",
         ImageBuilder(DiskFormat::k360K).serial(kGamesSerial).file("ROGUE.EXE", 61000, kDate, kTime)}},
       exitcode::kOk,
       {"bare.img: (no label), 1 file, 61000 bytes - updated at record 12 (relabelled GAMES 85 -> (no "
        "label), "
        "found by its serial 3333-CCCC): 0 added, 0 removed, 1 kept\n"},
       "",
       3},
      {"relabelled to a label another diskette holds: refused",
       {},
       {{"work2.img", withSerial(workAfter("GAMES 85"), kWorkSerial)}},
       exitcode::kFailure,
       {"Updated 0 diskettes", "1 failed."},
       "dirkeep scan: " + std::string("IMG/work2.img") +
           ": label GAMES 85 is on record 12, serial 1111-AAAA on record 7 (WORK) in B:DKEEPFIL.ABC - not "
           "updated\n",
       3},
      {"the serial of a diskette read before it in the run",
       {},
       {{"work2.img", withSerial(workAfter("WORK2"), kWorkSerial)},
        {"work3.img", withSerial(workBefore("WORK3"), kWorkSerial)}},
       exitcode::kOk,
       {"work2.img: WORK2, 5 files, 39504 bytes - updated at record 7 (relabelled WORK -> WORK2",
        "work3.img: WORK3, 5 files, 38530 bytes\n"},
       "",
       4},
      {"the label on one diskette, the serial its own: updated by the label as always",
       {},
       {{"games.img", withSerial(games().file("NEW.TXT", 1, kDate, kTime), kGamesSerial)}},
       exitcode::kOk,
       {"games.img: GAMES 85, 2 files, 60001 bytes - updated at record 13: 1 added, 0 removed, 1 kept\n"},
       "",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialCase m;
    if (c.before) c.before(m);
    const std::string before = m.catalog();
    std::vector<std::string> args{"B:ABC", "--update"};
    for (const auto& [name, b] : c.images) args.push_back(m.image(name, b));
    const CliRun r = m.run("scan", args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& o : c.out) EXPECT_NE(r.out.find(o), std::string::npos) << o << "\n" << r.out;
    std::string err = c.err;
    if (const size_t at = err.find("IMG/"); at != std::string::npos)
      err.replace(at, 4, m.dir.path() + "/img/");
    EXPECT_EQ(r.err, err);
    const CatalogCheck check = checkCatalog(m.catalog(), {.diskettes = true});
    EXPECT_TRUE(check.ok()) << check.problem;
    EXPECT_EQ(check.counts.labelCount, c.labels);
    if (c.status != exitcode::kOk) {
      EXPECT_EQ(m.catalog(), before) << "nothing changed";
    }
  }
}

// --- verify ----------------------------------------------------------------------

TEST(Verify, SaysWhatChangedOnEachDiskette) {
  UpdateCase m;
  ImageBuilder stranger(DiskFormat::k360K);
  stranger.label("STRANGER").file("S.TXT", 1, kDate, kTime);
  ImageBuilder loose(DiskFormat::k360K);
  loose.file("Q.TXT", 1, kDate, kTime);
  const std::string missing = m.image("stranger.img", stranger), unknown = m.image("loose.img", loose);
  struct Case {
    std::vector<std::string> images;
    int status;
    std::string out;
  } cases[] = {
      {{m.flat, m.game},
       exitcode::kOk,
       m.flat + ": (no label), record 10: unchanged\n" + m.game + ": GAMES 85, record 12: unchanged\n" +
           "Verified 2 diskettes against B:DKEEPFIL.ABC: 2 unchanged, 0 changed, 0 not in the catalog.\n"},
      {{m.work},
       exitcode::kFailure,
       m.work + ": WORK, record 7: 1 added, 1 removed, 1 changed\n" +
           "  added   NEW.TXT (77 bytes, 1985-01-05 15:05)\n"
           "  removed OLD.TXT (5 bytes, 1985-01-05 15:05)\n"
           "  changed LETTER.DOC: size 4218 -> 5120, date 1985-01-05 -> 1986-02-01, time 15:05 -> 09:30\n"
           "Verified 1 diskette against B:DKEEPFIL.ABC: 0 unchanged, 1 changed, 0 not in the catalog.\n"},
      {{missing}, exitcode::kFailure, missing + ": STRANGER: not in B:DKEEPFIL.ABC\n"},
      {{unknown},
       exitcode::kFailure,
       unknown +
           ": (no label): no diskette in B:DKEEPFIL.ABC holds these files (it has no label to find it by)\n"},
      {{m.dir.path() + "/img/none.img"}, exitcode::kFailure, "1 not read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.images.front());
    std::vector<std::string> args{"B:ABC"};
    args.insert(args.end(), c.images.begin(), c.images.end());
    const CliRun r = m.run("verify", args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  EXPECT_EQ(m.catalog(), m.described) << "verify only reads";

  // Updated, the diskette verifies; a second WORK makes its label ambiguous, not guessed.
  ASSERT_EQ(m.run("scan", {"B:ABC", "--update", m.work}).status, exitcode::kOk);
  EXPECT_EQ(m.run("verify", {"B:ABC", m.work, m.flat, m.game}).status, exitcode::kOk);
  ASSERT_EQ(m.run("scan", {"B:ABC", "--again", m.image("copy.img", workBefore())}).status, exitcode::kOk);
  m.image("work.img", workBefore());
  m.image("copy.img", workAfter());
  const CliRun r = m.run("verify", {"B:ABC", m.dir.path() + "/img/copy.img", m.work});
  EXPECT_EQ(r.status, exitcode::kOk) << "each is the same as one of the two: " << r.out;
  ImageBuilder third = workAfter();
  third.file("MORE.TXT", 3, kDate, kTime);
  const CliRun ambiguous = m.run("verify", {"B:ABC", m.image("third.img", third)});
  EXPECT_EQ(ambiguous.status, exitcode::kFailure);
  EXPECT_NE(ambiguous.out.find("third.img: WORK: ambiguous - the label is on 2 diskettes in B:DKEEPFIL.ABC "
                               "(records 7, 18)"),
            std::string::npos)
      << ambiguous.out;
}

// A folder is verified in name order as it is reached; one without images
// is told once, before any diskette, and one no longer readable when it is
// reached is told then: each fails the run, the other images verified.
TEST(Verify, FoldersInNameOrderAndThoseNotReadToldOnce) {
  struct Case {
    const char* what;
    int listError;  // the folder's listing when it is reached
    int status;
    std::string out, err;  // all of standard output and error, past the folder's path
  };
  UpdateCase m;
  const std::string two = m.dir.path() + "/two", empty = m.dir.path() + "/empty";
  fs::create_directories(two);
  fs::create_directories(empty);
  fs::copy_file(m.game, two + "/a-game.img");
  fs::copy_file(m.flat, two + "/b-flat.img");
  const std::string verified =
      "Verified 3 diskettes against B:DKEEPFIL.ABC: 3 unchanged, 0 changed, 0 not in the catalog.\n";
  const Case cases[] = {
      {"read", 0, exitcode::kFailure,
       two + "/a-game.img: GAMES 85, record 12: unchanged\n" + two +
           "/b-flat.img: (no label), record 10: unchanged\n" + m.flat +
           ": (no label), record 10: unchanged\n" + verified,
       "dirkeep verify: " + empty + ": no diskette images in this folder\n"},
      {"no longer readable", EIO, exitcode::kFailure,
       m.flat + ": (no label), record 10: unchanged\nVerified 1 diskette against B:DKEEPFIL.ABC: 1 "
                "unchanged, 0 changed, 0 not in the catalog.\n",
       "dirkeep verify: " + empty + ": no diskette images in this folder\ndirkeep verify: " + two +
           ": cannot be read (Input/output error)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int lists = 0;
    m.cli.fileFaults = [&](const HostCall& call) {
      return call.op == HostOp::List && call.path == two && ++lists == 2 && c.listError != 0
                 ? HostFault::fail(c.listError)
                 : HostFault::none();
    };
    const CliRun r = m.run("verify", {"B:ABC", empty, two, m.flat});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Verify, UsageAndHelp) {
  Machine m;
  EXPECT_EQ(m.run("verify", {}).status, exitcode::kUsage);
  EXPECT_EQ(m.run("verify", {"B:ABC"}).status, exitcode::kUsage);
  EXPECT_EQ(m.run("verify", {"B:A/C", "x.img"}).status, exitcode::kUsage);
  const CliRun missing = m.run("verify", {"B:NOP", m.image("g.img", games())});
  EXPECT_EQ(missing.status, exitcode::kFailure);
  EXPECT_NE(missing.err.find("B:DKEEPFIL.NOP: no such catalog"), std::string::npos) << missing.err;
  const CliRun help = m.run("verify", {"--help"});
  EXPECT_EQ(help.status, exitcode::kOk);
  EXPECT_NE(help.out.find("--label-from-name"), std::string::npos);
  const CliRun scanHelp = m.run("scan", {"--help"});
  EXPECT_NE(scanHelp.out.find("--update"), std::string::npos);
  EXPECT_NE(scanHelp.out.find("--again"), std::string::npos);
}

// --help of each command and the man page name what is new.
TEST(Verify, TheHelpAndTheManPageDescribeTheNewCommandsAndOptions) {
  Machine m;
  const struct {
    std::string command;
    std::vector<std::string> words;
  } helps[] = {
      {"scan", {"--again", "--update"}},
      {"verify", {"CATALOG", "IMAGE", "--label-from-name"}},
      {"export", {"--html"}},
  };
  for (const auto& h : helps) {
    const CliRun r = m.run(h.command, {"--help"});
    EXPECT_EQ(r.status, exitcode::kOk) << h.command;
    for (const std::string& w : h.words) EXPECT_NE(r.out.find(w), std::string::npos) << h.command << " " << w;
  }
  const std::string page = slurp(sourceDir() + "/docs/dirkeep.1");
  for (const char* w : {".SS verify", ".B \\-\\-again", ".B \\-\\-update", ".SS export \\-\\-html",
                        ".BI \\-\\-write\\-protect", "#q=*.COM"})
    EXPECT_NE(page.find(w), std::string::npos) << w;
}

}  // namespace
}  // namespace dk

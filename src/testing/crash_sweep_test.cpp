// A power cut before every write, sync, rename, unlink and create of every
// command that writes a catalog or a diskette, and after it ends: the
// catalog is as before the command, or after it, or after a whole diskette,
// never a mix; and what the program had reported done is there.
#include "crash_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "cli_test_support.h"
#include "command_scenarios.h"
#include "dta_fixture.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "maintenance_test_support.h"
#include "tree_fixture.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::ImageBuilder;
using testing::annotated;
using testing::catalogBytes;
using testing::diskEntry;
using testing::fileEntry;
using testing::markForErasure;
using testing::scanWithTrees;

void expectAllHold(const CrashReport& r) {
  std::printf("crash sweep %s\n", r.summary().c_str());
  ::testing::Test::RecordProperty(r.name, r.summary());
  EXPECT_GT(r.points, 1) << r.name;
  for (const std::string& f : r.failures) ADD_FAILURE() << r.name << ": " << f;
}

ImageBuilder labelled(const std::string& label, int files) {
  ImageBuilder b(DiskFormat::k360K);
  if (!label.empty()) b.label(label);
  for (int i = 0; i < files; ++i)
    b.file("F" + std::to_string(i) + ".DAT", 100u * static_cast<uint32_t>(i), 0, 0);
  return b;
}

void putImage(TestMachine& m, const std::string& name, const ImageBuilder& b) {
  fat::writeFile(m.driveFolder('A') + "/" + name, fat::mustBuild(b));
}

void putCatalog(TestMachine& m, const std::string& ext, const std::vector<CatalogRecord>& entries) {
  spit(m.driveFolder('B') + "/DKEEPFIL." + ext, catalogBytes(entries));
}

std::vector<CatalogRecord> twoDiskettes() {
  return {fileEntry("A", "COM", "ONE", 'D'), fileEntry("B", "COM", "ONE", 'D'), diskEntry("ONE", 'D', 2),
          fileEntry("C", "TXT", "TWO"), diskEntry("TWO", ' ', 1)};
}

// --- read directories: appends, and the label writer inside it --------------------

TEST(CrashSweep, ReadDirectoriesIntoANewCatalog) {
  expectAllHold(sweepCrashes(readDirectoriesScenario(
      "R into a new catalog", {.diskettes = 2},
      [](TestMachine& m) {
        putImage(m, "1.img", labelled("ONE", 3));
        putImage(m, "2.img", labelled("TWO", 1));
        m.driveFolder('B');
      },
      0)));
}

TEST(CrashSweep, ReadDirectoriesOntoACatalog) {
  expectAllHold(sweepCrashes(readDirectoriesScenario(
      "R onto a catalog of two diskettes", {.diskettes = 2},
      [](TestMachine& m) {
        putCatalog(m, "ABC", twoDiskettes());
        putImage(m, "1.img", labelled("NEW1", 2));
        putImage(m, "2.img", labelled("NEW2", 4));
      },
      0)));
}

TEST(CrashSweep, ReadDirectoriesWritingLabels) {
  expectAllHold(sweepCrashes(readDirectoriesScenario(
      "R writing labels to raw images", {.diskettes = 2, .changeLabels = true},
      [](TestMachine& m) {
        putImage(m, "1.img", labelled("ONE", 2));
        putImage(m, "2.img", labelled("", 2));
        putCatalog(m, "ABC", twoDiskettes());
      },
      0)));
}

// The trees of the catalog's diskettes stay theirs while R appends with
// changed labels: a new diskette's tree carries the label written.
TEST(CrashSweep, ReadDirectoriesWritingLabelsOntoACatalogWithTrees) {
  expectAllHold(sweepCrashes(readDirectoriesScenario(
      "R writing labels onto a catalog with trees", {.diskettes = 2, .changeLabels = true},
      [](TestMachine& m) {
        putImage(m, "1.img", labelled("ONE", 2));
        putImage(m, "2.img", labelled("", 2));
        scanWithTrees(m.dir.path(), "ABC", {{"OLD", 1}, {"TWO", 2}});
      },
      0)));
}

// A label in the second root sector, which the ImageDisk file stores
// compressed: the image is written anew beside the old one and renamed over it.
TEST(CrashSweep, ReadDirectoriesWritingALabelByTheImageDiskRename) {
  expectAllHold(sweepCrashes(readDirectoriesScenario(
      "R writing a label by the ImageDisk rename", {.diskettes = 1, .changeLabels = true},
      [](TestMachine& m) {
        const std::vector<uint8_t> raw = fat::mustBuild(labelled("", 16));
        fat::writeFile(m.driveFolder('A') + "/full.imd", *fat::imageDiskTwin(raw));
        putCatalog(m, "ABC", twoDiskettes());
      },
      0)));
}

// --- the safe rewrites ---------------------------------------------------------

TEST(CrashSweep, EraseRewritesTheCatalog) {
  CommandScenario s = markOrEraseScenario("E of a marked diskette", 'E', "abc", {"one"});
  s.setUp = [](TestMachine& m) { putCatalog(m, "ABC", twoDiskettes()); };
  s.shape.diskettes = true;
  expectAllHold(sweepCrashes(s));
}

// Records: ONE 2-5 (F0, F1, SUB, label), TWO 6-8 (F0, SUB, label), ONE
// again 9-12. ONE erased whole at its first place, TWO's F0 erased: the
// second ONE moves to the first one's key, TWO to a new one, each with its
// own tree.
TEST(CrashSweep, EraseKeepsTheTreesInStep) {
  CommandScenario s = markOrEraseScenario("E with trees", 'E', "abc", {"one", "two"});
  s.setUp = [](TestMachine& m) {
    scanWithTrees(m.dir.path(), "ABC", {{"ONE", 2}, {"TWO", 1}, {"ONE", 2}});
    markForErasure(hostPathOfCatalog(m, "DKEEPFIL.ABC"), 2, 6);
  };
  // (TWO's label record goes on counting the file erased from it, as erase leaves it.)
  expectAllHold(sweepCrashes(s));
}

TEST(CrashSweep, ConversionWritesTheCatalog) {
  for (bool exists : {false, true}) {
    CommandScenario s =
        conversionScenario(exists ? "T over a catalog" : "T into a new catalog", "b:mydisks", "abc");
    s.setUp = [exists](TestMachine& m) {
      m.p.frame.conversionEnabled = true;
      spit(m.driveFolder('B') + "/MYDISKS.DTA",
           dtaFileOf({dtaLine({"COMMAND", "COM", "DISK01", "SHOP", "OS", "Command interpreter", "DOS", "01",
                               "05", "85", "25307"}),
                      dtaFile("WS", "COM", "DISK01", "20992"), dtaFile("GAME", "EXE", "DISK02", "362496")}));
      if (exists) putCatalog(m, "ABC", twoDiskettes());
    };
    s.shape.diskettes = true;
    expectAllHold(sweepCrashes(s));
  }
}

// Both inputs with trees, TWO in both, over an output with a tree of its own.
TEST(CrashSweep, ConcatenationGivesTheOutputTheTrees) {
  CommandScenario s = concatenationScenario("A with trees", "abc", "def", "ghi");
  s.setUp = [](TestMachine& m) {
    scanWithTrees(m.dir.path(), "ABC", {{"ONE", 2}, {"TWO", 1}});
    scanWithTrees(m.dir.path(), "DEF", {{"TWO", 1}, {"THREE", 3}});
    scanWithTrees(m.dir.path(), "GHI", {{"OLD", 1}});
  };
  s.shape.diskettes = true;
  expectAllHold(sweepCrashes(s));
}

TEST(CrashSweep, ConversionOverACatalogWithTrees) {
  CommandScenario s = conversionScenario("T over a catalog with trees", "b:mydisks", "abc");
  s.setUp = [](TestMachine& m) {
    m.p.frame.conversionEnabled = true;
    scanWithTrees(m.dir.path(), "ABC", {{"OLD1", 1}, {"OLD2", 2}});
    spit(m.driveFolder('B') + "/MYDISKS.DTA",
         dtaFileOf({dtaFile("WS", "COM", "DISK01", "20992"), dtaFile("GAME", "EXE", "DISK02", "362496")}));
  };
  s.shape.diskettes = true;
  expectAllHold(sweepCrashes(s));
}

TEST(CrashSweep, ConcatenationWritesTheOutput) {
  for (bool exists : {false, true}) {
    CommandScenario s =
        concatenationScenario(exists ? "A over a catalog" : "A into a new catalog", "abc", "def", "ghi");
    s.setUp = [exists](TestMachine& m) {
      putCatalog(m, "ABC", twoDiskettes());
      putCatalog(
          m, "DEF",
          {fileEntry("D", "DAT", "THREE"), fileEntry("E", "DAT", "THREE"), diskEntry("THREE", ' ', 2)});
      if (exists) putCatalog(m, "GHI", {fileEntry("OLD", "DAT", "OLD"), diskEntry("OLD", ' ', 1)});
    };
    s.shape.diskettes = true;
    expectAllHold(sweepCrashes(s));
  }
}

// --- writes in place -------------------------------------------------------------

TEST(CrashSweep, MarkWritesInPlace) {
  CommandScenario s = markOrEraseScenario("M of both diskettes", 'M', "abc", {"two", "one"});
  s.setUp = [](TestMachine& m) { putCatalog(m, "ABC", twoDiskettes()); };
  s.inPlace = true;
  expectAllHold(sweepCrashes(s));
}

TEST(CrashSweep, CopyDescriptionsWritesInPlace) {
  CommandScenario s = copyDescriptionsScenario("C of three copies", "abc");
  s.setUp = [](TestMachine& m) {
    putCatalog(m, "ABC",
               {annotated(fileEntry("A", "COM", "ONE"), "OSthe shell"), fileEntry("B", "COM", "ONE"),
                diskEntry("ONE", ' ', 2), fileEntry("A", "COM", "TWO"), fileEntry("B", "COM", "TWO"),
                diskEntry("TWO", ' ', 2)});
  };
  expectAllHold(sweepCrashes(s));
}

TEST(CrashSweep, DescriptionEntryWritesInPlace) {
  CommandScenario s = describeScenario("D of two entries and their successors", "abc", {"a", "c"});
  s.setUp = [](TestMachine& m) { putCatalog(m, "ABC", twoDiskettes()); };
  expectAllHold(sweepCrashes(s));
}

// --- scan ------------------------------------------------------------------------

CliScenario scanScenario(const std::string& name, bool catalogExists, bool update) {
  CliScenario s;
  s.name = name;
  s.setUp = [catalogExists](const std::string& data) {
    fs::create_directories(data + "/img");
    fs::create_directories(data + "/B");
    fat::writeFile(data + "/img/1.img", fat::mustBuild(labelled("ONE", 3)));
    fat::writeFile(data + "/img/2.img", fat::mustBuild(labelled("TWO", 1)));
    if (catalogExists)
      spit(data + "/B/DKEEPFIL.ABC", catalogBytes({fileEntry("F0", "DAT", "ONE"), diskEntry("ONE", ' ', 1),
                                                   fileEntry("C", "TXT", "OLD"), diskEntry("OLD", ' ', 1)}));
  };
  s.command = "scan";
  s.args = [update](const std::string& data) {
    std::vector<std::string> args{"B:ABC", data + "/img"};
    if (update) args.insert(args.begin() + 1, "--update");
    return args;
  };
  s.catalogs = {"B/DKEEPFIL.ABC"};
  s.shape.diskettes = true;
  return s;
}

TEST(CrashSweep, ScanAppendsAndCreates) {
  expectAllHold(sweepCliCrashes(scanScenario("scan into a new catalog", false, false)));
  expectAllHold(sweepCliCrashes(scanScenario("scan onto a catalog", true, false)));
}

TEST(CrashSweep, ScanUpdateRewrites) {
  expectAllHold(sweepCliCrashes(scanScenario("scan --update", true, true)));
}

TEST(CrashSweep, ScanWithHashesAppendsAndRewrites) {
  for (const bool update : {false, true}) {
    CliScenario s = scanScenario(update ? "scan --update --hash" : "scan --hash", true, update);
    s.args = [args = s.args](const std::string& data) {
      std::vector<std::string> a = args(data);
      a.insert(a.begin() + 1, "--hash");
      return a;
    };
    expectAllHold(sweepCliCrashes(s));
  }
}

// An update over a catalog whose diskettes have trees: ONE read again with
// more files (its tree replaced), OLD kept, TWO appended.
TEST(CrashSweep, ScanUpdateReplacesATree) {
  CliScenario s = scanScenario("scan --update with trees", false, true);
  s.setUp = [](const std::string& data) {
    scanWithTrees(data, "ABC", {{"ONE", 3}, {"OLD", 1}});
    fs::remove_all(data + "/img");
    fs::create_directories(data + "/img");
    fat::writeFile(data + "/img/1.img", fat::mustBuild(labelled("ONE", 4)));
    fat::writeFile(data + "/img/2.img", fat::mustBuild(labelled("TWO", 1)));
  };
  expectAllHold(sweepCliCrashes(s));
}

// --- the one window no order closes ---------------------------------------------

// A kill between the write of an append's first entry (over the old end
// record) and the header's: the counts are right, but the record after the
// counted entries is that entry, the others and their end record behind it.
// Every reading command goes by the counts; the next append writes over the
// leftovers and leaves the catalog as if they had never been.
TEST(CrashSweep, TheWindowOfAnAppendIsReadByItsCountsAndMendedByTheNextAppend) {
  TempDir dir;
  fs::create_directories(dir.path() + "/B");
  fs::create_directories(dir.path() + "/img");
  const std::vector<CatalogRecord> one = {fileEntry("A", "COM", "ONE"), diskEntry("ONE", ' ', 1)};
  std::string window = catalogBytes(one);
  window.resize(window.size() - kRecordLength);  // no end record after the counted entries
  for (const CatalogRecord& r : {fileEntry("C", "TXT", "TWO"), diskEntry("TWO", ' ', 1), endRecord()})
    window += testing::bytesOf(r);
  const std::string path = dir.path() + "/B/DKEEPFIL.ABC";
  spit(path, window);
  EXPECT_FALSE(checkCatalog(window).ok());
  EXPECT_TRUE(checkCatalog(window, {.allowLeftovers = true}).ok());

  CliRunner cli;
  cli.drives = DriveMap::defaults(dir.path());
  for (const std::vector<std::string>& run : std::vector<std::vector<std::string>>{
           {"list", "B:ABC"}, {"export", "B:ABC", "--csv"}, {"find", "*.*", "B:ABC"}, {"dupes", "B:ABC"}}) {
    const CliRun r = cli.run(run[0], std::vector<std::string>(run.begin() + 1, run.end()));
    EXPECT_EQ(r.status, 0) << run[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << run[0];
    EXPECT_EQ(r.out.find("TWO"), std::string::npos) << run[0] << ": " << r.out;
  }
  EXPECT_NE(cli.run("list", {"B:ABC"}).out.find("ONE"), std::string::npos);

  fat::writeFile(dir.path() + "/img/3.img", fat::mustBuild(labelled("THREE", 2)));
  const CliRun r = cli.run("scan", {"B:ABC", dir.path() + "/img/3.img"});
  ASSERT_EQ(r.status, 0) << r.err;
  const CatalogCheck mended = checkCatalog(slurp(path), {.diskettes = true});
  EXPECT_TRUE(mended.ok()) << mended.problem;
  EXPECT_EQ(mended.counts, (HeaderCounts{2, 3, 5}));
  EXPECT_EQ(slurp(path).find("TWO"), std::string::npos) << "a leftover stayed";
}

}  // namespace
}  // namespace dk

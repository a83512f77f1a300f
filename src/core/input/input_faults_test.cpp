// Every write and sync that reading directories (and the label writer inside
// it) makes fails in turn, with each fault of the standard list: afterwards
// the program is back at the main menu, every catalog opens with its header
// counting exactly its entries, which are the old ones or those of whole
// diskettes, and every diskette is as it was or carries its new label.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "catalog/catalog_record.h"
#include "command_scenarios.h"
#include "dta_fixture.h"
#include "fixture_support.h"
#include "tree_fixture.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

void putImage(TestMachine& m, const std::string& name, const ImageBuilder& b) {
  fat::writeFile(m.driveFolder('A') + "/" + name + ".img", fat::mustBuild(b));
}

void putCatalog(TestMachine& m, const std::vector<CatalogRecord>& entries) {
  std::filesystem::create_directories(m.dir.path() + "/B");
  HeaderCounts c;
  for (const CatalogRecord& e : entries) ++(e.isVolumeLabelRecord() ? c.labelCount : c.filenameCount);
  c.totalCount = static_cast<int16_t>(entries.size());
  std::ofstream out(m.dir.path() + "/B/DKEEPFIL.ABC", std::ios::binary);
  auto put = [&](const CatalogRecord& r) { out.write(r.bytes.data(), kRecordLength); };
  put(headerRecord(c));
  for (const CatalogRecord& e : entries) put(e);
  put(endRecord());
}

ImageBuilder labelled(const std::string& label, int files) {
  ImageBuilder b(DiskFormat::k360K);
  b.label(label);
  for (int i = 0; i < files; ++i)
    b.file("F" + std::to_string(i) + ".DAT", 100u * static_cast<uint32_t>(i), 0, 0);
  return b;
}

void expectNothingLost(const CommandScenario& s) {
  const SweepReport r = sweepFaults(s);
  std::printf("fault sweep %s: %s\n", s.name.c_str(), r.summary().c_str());
  EXPECT_GT(r.runs, 0) << s.name;
  EXPECT_EQ(r.faultsFired, r.runs) << s.name;
  for (const std::string& f : r.failures) ADD_FAILURE() << f;
}

TEST(InputFaults, ReadDirectoriesIntoANewCatalog) {
  expectNothingLost(readDirectoriesScenario(
      "R into a new catalog, two diskettes", {.diskettes = 2},
      [](TestMachine& m) {
        putImage(m, "1", labelled("ONE", 3));
        putImage(m, "2", labelled("TWO", 1));
      },
      // absent, created empty, one diskette, two diskettes
      4));
}

TEST(InputFaults, ReadDirectoriesOntoACatalogOfTwoDiskettes) {
  expectNothingLost(readDirectoriesScenario(
      "R onto a catalog of two diskettes, two more", {.diskettes = 2},
      [](TestMachine& m) {
        putCatalog(m, {fileRecord("OLD", "A", 1, 0, 0, "OLD1"), volumeLabelRecord(1, 1, "OLD1"),
                       fileRecord("OLD", "B", 2, 0, 0, "OLD2"), fileRecord("OLD", "C", 3, 0, 0, "OLD2"),
                       volumeLabelRecord(2, 5, "OLD2")});
        putImage(m, "1", labelled("ONE", 2));
        putImage(m, "2", labelled("TWO", 4));
      },
      3));
}

// The label writer runs inside read directories: a label changed on one
// diskette, one given to a diskette that had none.
TEST(InputFaults, ReadDirectoriesWritingLabels) {
  expectNothingLost(readDirectoriesScenario(
      "R writing labels onto the diskettes", {.diskettes = 2, .changeLabels = true},
      [](TestMachine& m) {
        putImage(m, "1", labelled("ONE", 2));
        ImageBuilder none(DiskFormat::k360K);
        none.file("X.TXT", 5, 0, 0).file("Y.TXT", 6, 0, 0);
        putImage(m, "2", none);
      },
      4));
}

// Conversion: a .DTA file of two diskettes on drive B into DKEEPFIL.ABC,
// which it replaces as a whole (or creates).
CommandScenario conversion(const std::string& name, bool catalogExists, bool withTrees = false) {
  CommandScenario s = conversionScenario(name, "b:mydisks", "abc");
  s.setUp = [catalogExists, withTrees](TestMachine& m) {
    m.p.frame.conversionEnabled = true;
    std::ofstream(m.driveFolder('B') + "/MYDISKS.DTA", std::ios::binary)
        << dtaFileOf({dtaLine({"COMMAND", "COM", "DISK01", "SHOP", "OS", "Command interpreter", "DOS", "01",
                               "05", "85", "25307"}),
                      dtaFile("WS", "COM", "DISK01", "20992"), dtaFile("GAME", "EXE", "DISK02", "362496")});
    if (withTrees)
      testing::scanWithTrees(m.dir.path(), "ABC", {{"OLD1", 1}, {"OLD2", 2}});
    else if (catalogExists)
      putCatalog(m, {fileRecord("OLD", "A", 1, 0, 0, "OLD1"), volumeLabelRecord(1, 1, "OLD1")});
  };
  s.shape.diskettes = true;
  s.expectedStates = {catalogExists ? 2 : 3};  // (absent,) created empty, converted
  return s;
}

TEST(InputFaults, ConversionReplacesTheCatalogWholeOrNotAtAll) {
  expectNothingLost(conversion("T into a new catalog", false));
  expectNothingLost(conversion("T over an existing catalog", true));
  // No old tree may pair with a converted diskette, whatever fails.
  expectNothingLost(conversion("T over a catalog with trees", true, true));
}

}  // namespace
}  // namespace dk

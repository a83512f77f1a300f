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
#include "platform/fake/fault_sweep.h"
#include "platform/fat/fixture_support.h"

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

// Answers read directories: extension ABC, drive A, `diskettes` diskettes fed
// and then Esc; each label kept, or changed and written when `writeLabels`.
CommandScenario readDirectoriesScenario(std::string name, int diskettes, bool writeLabels,
                                        std::function<void(TestMachine&)> setUp, int states) {
  CommandScenario s;
  s.name = std::move(name);
  s.menuKey = 'R';
  s.setUp = std::move(setUp);
  s.catalogs = {"DKEEPFIL.ABC"};
  s.shape.diskettes = true;
  s.expectedStates = {states};
  s.failureTexts = {"VOL LABEL WRITE ERROR"};
  s.answer = [=](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf("abc");
    if (cursorRowShows(screen, "Read directories from drive A or B?")) return keysOf("a");
    if (cursorRowShows(screen, "else put a diskette in Drive A and press Enter key")) {
      if (d.diskettesFed == diskettes) return keysOf("\x1b");
      ++d.diskettesFed;
      return keysOf("\r");
    }
    if (cursorRowShows(screen, "Do you want to change this label? y/N (B bypass)"))
      return keysOf(writeLabels ? "y" : "n");
    if (cursorRowShows(screen, "Enter Volume Label for diskette"))
      return keysOf("new" + std::to_string(d.diskettesFed) + "\r");
    if (cursorRowShows(screen, "Do you want to write this label to diskette? y/N")) return keysOf("y");
    return std::nullopt;
  };
  return s;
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
      "R into a new catalog, two diskettes", 2, false,
      [](TestMachine& m) {
        putImage(m, "1", labelled("ONE", 3));
        putImage(m, "2", labelled("TWO", 1));
      },
      // absent, created empty, one diskette, two diskettes
      4));
}

TEST(InputFaults, ReadDirectoriesOntoACatalogOfTwoDiskettes) {
  expectNothingLost(readDirectoriesScenario(
      "R onto a catalog of two diskettes, two more", 2, false,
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
      "R writing labels onto the diskettes", 2, true,
      [](TestMachine& m) {
        putImage(m, "1", labelled("ONE", 2));
        ImageBuilder none(DiskFormat::k360K);
        none.file("X.TXT", 5, 0, 0).file("Y.TXT", 6, 0, 0);
        putImage(m, "2", none);
      },
      4));
}

}  // namespace
}  // namespace dk

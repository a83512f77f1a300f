#include "maintenance/mark_erase.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/catalog.h"
#include "faulty_host_files.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "maintenance_test_support.h"

namespace dk {
namespace {

using namespace dk::testing;

// Three diskettes; WORKSHOP starts with WORK, so it shows that a label is
// compared whole. ODD.TXT carries a mark flag that mark never switches.
std::vector<CatalogRecord> threeDiskettes() {
  return {fileEntry("COMMAND", "COM", "WORK"),
          fileEntry("READ", "", "WORK"),
          fileEntry("ODD", "TXT", "WORK", '*'),
          diskEntry("WORK", ' ', 3),
          fileEntry("A", "TXT", "DATA"),
          fileEntry("B", "TXT", "DATA", 'D'),
          diskEntry("DATA", ' ', 2),
          fileEntry("X", "TXT", "WORKSHOP"),
          diskEntry("WORKSHOP")};
}

struct MarkMachine : MaintenanceMachine {
  MarkMachine() {
    // The catalog in use already: a sort index that fits it stays valid.
    p.catalog.catalogExt = "ABC ";
    p.sort.sortOrder = SortOrder::FilenameOrder;
  }
  // Extension abc (the field is full after three letters), the labels, Esc when fewer than ten, the key for
  // the menu.
  RunEnd runWith(MarkMode mode, const std::vector<std::string>& labels, bool escAtEnd = true) {
    fake.type("abc");
    for (const std::string& l : labels) fake.type(l + "\r");
    if (escAtEnd) fake.esc();
    fake.type(" ");
    return run([&] { markOrEraseEntries(p, mode); });
  }
  std::string flags() const {
    std::string f;
    for (int n = 2; n <= header().totalCount + 1; ++n) f += record(n).bytes[0];
    return f;
  }
};

TEST(Mark, SwitchesTheMarkOfEveryEntryOfTheTypedLabels) {
  struct Case {
    std::vector<std::string> labels;
    std::string flags;  // of records 2 to 10 afterwards
    std::string result;
  } cases[] = {
      {{"work"}, "DD*D D   ", " 4 records Marked"},          // lower case; the volume-label record too
      {{"WORK", "work"}, "DD*D D   ", " 4 records Marked"},  // typed twice: switched once
      {{"wor"}, "  *  D   ", "No records Marked"},           // a prefix matches nothing
      {{"data", "workshop"}, "  * D DDD", " 5 records Marked"},
      {{}, "  *  D   ", "No records Marked"},  // Esc at the first label
  };
  for (const Case& c : cases) {
    MarkMachine m;
    m.putCatalog(threeDiskettes());
    const std::string before = m.fileBytes();
    ASSERT_EQ(m.runWith(MarkMode::Mark, c.labels), RunEnd::BackToMenu);
    SCOPED_TRACE(c.result);
    EXPECT_EQ(m.flags(), c.flags);
    EXPECT_TRUE(m.hasLine(std::string(27, ' ') + c.result));
    EXPECT_EQ(m.fileBytes().substr(0, 87), before.substr(0, 87)) << "the header stays";
    EXPECT_EQ(m.fileBytes().size(), before.size());
    const std::string after = m.fileBytes();
    for (size_t i = 0; i < before.size(); ++i) {
      if (i % 87 == 0) continue;
      ASSERT_EQ(after[i], before[i]) << "byte " << i << " is not a mark flag";
    }
    EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder) << "mark changes no sort key";
    EXPECT_TRUE(m.screenHas("Press any key for MENU"));
  }
}

// A file cut short in its last counted record: the part that is there is not
// marked, and never padded out to a whole record.
TEST(Mark, APartialLastRecordIsNeitherMarkedNorPadded) {
  MarkMachine m;
  const std::string whole = catalogBytes({fileEntry("A", "TXT", "DATA"), fileEntry("B", "TXT", "DATA")});
  const std::string cut = whole.substr(0, 87 * 3 - 13);  // record 3 lacks its last 13 bytes
  m.putCatalog(cut);
  ASSERT_EQ(m.runWith(MarkMode::Mark, {"data"}), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes().size(), cut.size());
  EXPECT_EQ(m.record(2).bytes[0], 'D');
  EXPECT_EQ(m.fileBytes().substr(size_t{87} * 2), cut.substr(size_t{87} * 2));
}

TEST(Mark, ScreenShowsTheTitleThePromptsAndEachSwitchedRecord) {
  MarkMachine m;
  m.putCatalog(threeDiskettes());
  ASSERT_EQ(m.runWith(MarkMode::Mark, {"data", ""}), RunEnd::BackToMenu);
  const std::vector<std::string> want = {
      std::string(27, ' ') + "Mark Filenames/Volume Labels",
      "",
      std::string(15, ' ') + "Enter Volume Label(s) to Mark (max 10) or press Esc key",
      "",
      std::string(25, ' ') + " 1 Enter Volume Label data",
      std::string(25, ' ') + " 2 Enter Volume Label",
      std::string(25, ' ') + " 2 Enter Volume Label",  // the empty value asked again
      std::string(30, ' ') + "A       .TXT DATA",
      std::string(30, ' ') + "B       .TXT DATA",
      std::string(30, ' ') + "    DISK     DATA",
      "",
      std::string(27, ' ') + " 3 records Marked",
  };
  const auto& t = m.fake.lines;
  auto at = std::find(t.begin(), t.end(), want.front());
  ASSERT_NE(at, t.end());
  ASSERT_GE(t.end() - at, static_cast<long>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(at[static_cast<long>(i)], want[i]) << "line " << i;
}

TEST(Mark, MarkingAgainInASecondRunRestoresTheFormerMarks) {
  MarkMachine m;
  m.putCatalog(threeDiskettes());
  const std::string before = m.fileBytes();
  ASSERT_EQ(m.runWith(MarkMode::Mark, {"work", "data"}), RunEnd::BackToMenu);
  EXPECT_NE(m.fileBytes(), before);
  ASSERT_EQ(m.runWith(MarkMode::Mark, {"data", "work"}), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes(), before);
}

TEST(Mark, TenLabelsEndTheCollectionByThemselves) {
  MarkMachine m;
  m.putCatalog(threeDiskettes());
  std::vector<std::string> labels = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "work"};
  ASSERT_EQ(m.runWith(MarkMode::Mark, labels, false), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas(" 10 Enter Volume Label work"));
  EXPECT_FALSE(m.transcriptHas("11 Enter Volume Label"));
  EXPECT_EQ(m.flags(), "DD*D D   ");
}

TEST(Mark, LabelsWithHighBytesMatchAsTypedWithinElevenCharacters) {
  MarkMachine m;
  // A label of eleven characters with high bytes, stored in capitals.
  const std::string label = "\xE1\x82LONGLABEL";
  m.putCatalog({fileEntry("F", "", label), diskEntry(label), fileEntry("G", "", "\xE1\x82LONGLABE")});
  // The field is full after eleven characters: the next prompt opens, and Esc ends there.
  m.fake.type("abc\xE1\x82LONGlabel").esc().type(" ");
  ASSERT_EQ(m.run([&] { markOrEraseEntries(m.p, MarkMode::Mark); }), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas(" 2 Enter Volume Label"));
  EXPECT_EQ(m.flags(), "DD ");
}

TEST(Mark, TouchesOnlyTheEntriesTheHeaderCounts) {
  // The header counts two entries; stale records of the same label follow the end record.
  {
    MarkMachine m;
    std::vector<CatalogRecord> counted = {fileEntry("A", "TXT", "WORK"), diskEntry("WORK")};
    std::string bytes = catalogBytes(counted) + bytesOf(fileEntry("STALE", "", "WORK"));
    m.putCatalog(bytes);
    ASSERT_EQ(m.runWith(MarkMode::Mark, {"work"}), RunEnd::BackToMenu);
    EXPECT_EQ(m.flags(), "DD");
    EXPECT_TRUE(m.record(4).isEndRecord());
    EXPECT_EQ(m.fileBytes().substr(size_t{4} * 87), bytes.substr(size_t{4} * 87))
        << "the stale record stays as it was";
  }
  // The header counts ten entries; the file holds two and no end record.
  {
    MarkMachine m;
    std::string bytes = bytesOf(headerRecord({5, 5, 10})) + bytesOf(fileEntry("A", "TXT", "WORK")) +
                        bytesOf(diskEntry("WORK"));
    m.putCatalog(bytes);
    ASSERT_EQ(m.runWith(MarkMode::Mark, {"work"}), RunEnd::BackToMenu);
    EXPECT_EQ(m.fileBytes().size(), bytes.size()) << "nothing written past the records the file holds";
    EXPECT_EQ(m.record(2).bytes[0], 'D');
    EXPECT_TRUE(m.hasLine(std::string(27, ' ') + " 2 records Marked"));
  }
}

TEST(MarkErase, EmptyCatalogShowsNoRecordsInFile) {
  for (MarkMode mode : {MarkMode::Mark, MarkMode::Erase}) {
    MarkMachine m;
    m.putCatalog(std::vector<CatalogRecord>{});
    const std::string before = m.fileBytes();
    m.fake.type("abc ");
    ASSERT_EQ(m.run([&] { markOrEraseEntries(m.p, mode); }), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas("No records in file B:DKEEPFIL.ABC"));
    EXPECT_FALSE(m.transcriptHas("Enter Volume Label"));
    EXPECT_EQ(m.fileBytes(), before);
  }
}

// WORK wholly marked; DATA with a marked file but an unmarked volume-label record.
std::vector<CatalogRecord> markedForErase() {
  return {
      fileEntry("COMMAND", "COM", "WORK", 'D'), fileEntry("READ", "", "WORK", 'D'), diskEntry("WORK", 'D', 2),
      fileEntry("A", "TXT", "DATA", 'D'),       fileEntry("B", "TXT", "DATA"),      diskEntry("DATA", ' ', 2),
      fileEntry("X", "TXT", "WORKSHOP", 'D'),   diskEntry("WORKSHOP", 'D')};
}

TEST(Erase, RemovesTheMarkedEntriesOfTheTypedLabelsAndCompactsTheCatalog) {
  MarkMachine m;
  std::vector<CatalogRecord> entries = markedForErase();
  // Leftovers of an older, longer catalog after the end record.
  m.putCatalog(catalogBytes(entries) + bytesOf(fileEntry("OLD", "", "WORK", 'D')));
  ASSERT_EQ(m.runWith(MarkMode::Erase, {"work", "Data"}), RunEnd::BackToMenu);

  // Survivors in their order: DATA's unmarked file and its unmarked
  // volume-label record, and WORKSHOP, whose label was not typed.
  std::vector<CatalogRecord> survivors = {entries[4], entries[5], entries[6], entries[7]};
  EXPECT_EQ(m.fileBytes(), catalogBytes({2, 2, 4}, survivors, erasedCatalogEndRecord()));
  EXPECT_EQ(m.header(), (HeaderCounts{2, 2, 4}));
  for (const char* line :
       {"COMMAND .COM WORK", "READ    .    WORK", "    DISK     WORK", "A       .TXT DATA"})
    EXPECT_TRUE(m.hasLine(std::string(30, ' ') + line)) << line;
  EXPECT_FALSE(m.transcriptHas("B       .TXT DATA"));
  EXPECT_FALSE(m.transcriptHas("    DISK     DATA")) << "an unmarked volume-label record stays";
  EXPECT_TRUE(m.hasLine(std::string(27, ' ') + " 4 records Erased"));
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted) << "record numbers have moved";
  const auto& t = m.fake.lines;
  auto title = std::find(t.begin(), t.end(), std::string(27, ' ') + "Erase Filenames/Volume Labels");
  ASSERT_GE(t.end() - title, 4);
  EXPECT_EQ(title[1], "");
  EXPECT_EQ(title[2], "") << "erase has a second blank line";
  EXPECT_EQ(title[3], std::string(15, ' ') + "Enter Volume Label(s) to Erase (max 10) or press Esc key");
}

TEST(Erase, TheEndRecordIsBlankButForItsMarkAndCarriageReturn) {
  CatalogRecord end = erasedCatalogEndRecord();
  EXPECT_EQ(bytesOf(end), "\\" + std::string(85, ' ') + "\r");
}

TEST(Erase, ThatRemovesNothingRewritesTheSameEntriesAndKeepsTheSortOrder) {
  for (const std::vector<std::string>& labels :
       {std::vector<std::string>{}, {"wor"}, {"DATA", "DATA"}, {"NONE"}}) {
    MarkMachine m;
    std::vector<CatalogRecord> entries = threeDiskettes();
    entries[5].bytes[0] = ' ';  // no record of DATA is marked
    m.putCatalog(entries);
    ASSERT_EQ(m.runWith(MarkMode::Erase, labels), RunEnd::BackToMenu);
    EXPECT_EQ(m.fileBytes(), catalogBytes(countsOf(entries), entries, erasedCatalogEndRecord()));
    EXPECT_TRUE(m.hasLine(std::string(27, ' ') + "No records Erased"));
    EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder);
  }
}

TEST(Erase, MarkThenEraseRemovesAWholeDiskette) {
  MarkMachine m;
  std::vector<CatalogRecord> entries = threeDiskettes();
  m.putCatalog(entries);
  ASSERT_EQ(m.runWith(MarkMode::Mark, {"workshop"}), RunEnd::BackToMenu);
  ASSERT_EQ(m.runWith(MarkMode::Erase, {"workshop"}), RunEnd::BackToMenu);
  entries.resize(7);
  EXPECT_EQ(m.fileBytes(), catalogBytes({2, 5, 7}, entries, erasedCatalogEndRecord()));
  EXPECT_TRUE(m.hasLine(std::string(27, ' ') + " 2 records Erased"));
}

TEST(Erase, AFailurePartWayLeavesTheOldCatalogWhole) {
  struct Case {
    HostOp op;
    HostFault fault;
    int code;
  } cases[] = {
      {HostOp::Open, HostFault::fail(ENOSPC), errcode::kDiskFull},
      {HostOp::Write, HostFault::shortened(), errcode::kDiskFull},
      {HostOp::Write, HostFault::fail(ENOMEDIUM), errcode::kDiskNotReady},
      {HostOp::Sync, HostFault::fail(EIO), errcode::kDeviceIo},
      {HostOp::Rename, HostFault::fail(ENOMEDIUM), errcode::kDiskNotReady},
  };
  for (const Case& c : cases) {
    MarkMachine m;
    m.putCatalog(markedForErase());
    const std::string before = m.fileBytes();
    // Opening the catalog works; the new file beside it fails.
    m.host.setRule([&](const HostCall& call) {
      const bool sideFile = call.path.find(".dirkeep-") != std::string::npos;
      if (call.op == c.op && (call.op == HostOp::Rename || sideFile)) return c.fault;
      return HostFault::none();
    });
    try {
      m.runWith(MarkMode::Erase, {"work"});
      ADD_FAILURE() << "no error raised";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.place, place::kMarkErase);
    }
    m.host.clear();
    EXPECT_EQ(m.fileBytes(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m.dir.path() + "/B"),
                            std::filesystem::directory_iterator{}),
              1)
        << "no side file left";
    // The sort order is given up before the rewrite, so that no index of the
    // old file can outlive it whatever happens.
    EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
  }
}

TEST(Erase, RefusesACatalogWhoseCountsDisagreeAndWritesNothing) {
  std::vector<CatalogRecord> entries = markedForErase();
  const std::string good = catalogBytes(entries);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"total past the records", catalogBytes({4, 8, 12}, entries)},
      {"sum is not the total", catalogBytes({3, 4, 8}, entries)},
      {"labels counted as files", catalogBytes({2, 6, 8}, entries)},
      {"no end record", good.substr(0, good.size() - 87)},
  };
  for (const Case& c : cases) {
    MarkMachine m;
    m.putCatalog(c.bytes);
    m.fake.type("abc ");
    ASSERT_EQ(m.run([&] { markOrEraseEntries(m.p, MarkMode::Erase); }), RunEnd::BackToMenu) << c.what;
    EXPECT_TRUE(m.transcriptHas("Counts in DKEEPFIL.ABC do not agree - nothing erased")) << c.what;
    EXPECT_FALSE(m.transcriptHas("Enter Volume Label(s)")) << c.what;
    EXPECT_EQ(m.fileBytes(), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// The erased catalog is renamed into place, then the folder's sync fails: the
// erase is done. It says so with a warning, not with an error over a changed
// catalog; the sort order was given up before the rewrite.
TEST(EraseFaults, AFailureAfterTheRenameIsAWarningOverTheErasedCatalog) {
  MarkMachine m;
  std::vector<CatalogRecord> entries = markedForErase();
  m.putCatalog(entries);
  m.host.setRule(failingAfterARename(HostOp::Sync, EIO, "/B"));
  m.fake.type("abc").type("work\rData\r").esc().type("  ");  // the warning's key, then the menu's
  ASSERT_EQ(m.run([&] { markOrEraseEntries(m.p, MarkMode::Erase); }), RunEnd::BackToMenu);
  const std::vector<CatalogRecord> survivors = {entries[4], entries[5], entries[6], entries[7]};
  EXPECT_EQ(m.fileBytes(), catalogBytes({2, 2, 4}, survivors, erasedCatalogEndRecord()));
  EXPECT_TRUE(m.transcriptHas("WARNING: DKEEPFIL.ABC was replaced, but cannot sync the folder"));
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
}

// A drive folder without write bits is read only, for root too: mark and
// erase refuse when they open the catalog, before they ask for a label.
TEST(EraseFaults, AReadOnlyDriveFolderIsRefusedBeforeAnyLabelIsAsked) {
  for (MarkMode mode : {MarkMode::Mark, MarkMode::Erase}) {
    MarkMachine m;
    m.putCatalog(markedForErase());
    const std::string before = m.fileBytes();
    std::filesystem::permissions(m.dir.path() + "/B",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(errorRaisedBy([&] { m.runWith(mode, {"work"}); }),
              (ProgramError{errcode::kWriteProtected, place::kCatalogOpen}));
    EXPECT_FALSE(m.transcriptHas("Enter Volume Label(s)"));
    std::filesystem::permissions(m.dir.path() + "/B", std::filesystem::perms::owner_all);
    EXPECT_EQ(m.fileBytes(), before);
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// Mark changes records in place, one by one. A write that fails part-way
// puts back the marks already made: the error is shown over a catalog byte
// for byte as it was. A sync that fails after every mark went in is a
// warning over the marked catalog, not an error.
TEST(MarkFaults, AFailedMarkLeavesTheCatalogAsItWasAndAFailedLastSyncIsAWarning) {
  for (int failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    MarkMachine m;
    m.putCatalog(threeDiskettes());
    const std::string before = m.fileBytes();
    m.host.failNth(HostOp::Write, failAt, HostFault::shortened(), false, "DKEEPFIL.ABC");
    EXPECT_EQ(errorRaisedBy([&] { m.runWith(MarkMode::Mark, {"work"}); }),
              (ProgramError{errcode::kDiskFull, place::kCatalogWrite}));
    m.host.clear();
    EXPECT_EQ(m.fileBytes(), before);
  }
  MarkMachine m;
  m.putCatalog(threeDiskettes());
  m.host.failNth(HostOp::Sync, 1, HostFault::fail(EIO), false, "DKEEPFIL.ABC");
  m.fake.type("abc").type("work\r").esc().type("  ");  // the warning's key, then the menu's
  ASSERT_EQ(m.run([&] { markOrEraseEntries(m.p, MarkMode::Mark); }), RunEnd::BackToMenu);
  EXPECT_EQ(m.flags(), "DD*D D   ");
  EXPECT_TRUE(m.transcriptHas("WARNING: DKEEPFIL.ABC holds the changes, but the last sync failed"));
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// E was started while another program appended a diskette: E's lock came
// after the other program's append. The erased catalog is made from what the
// file holds under E's lock, so the other program's diskette stays.
TEST(EraseFaults, AnEraseThatWaitedForTheLockKeepsTheDisketteAnotherProgramAdded) {
  MarkMachine m;
  m.putCatalog(markedForErase());
  DosFiles other(DriveMap::defaults(m.dir.path()));  // the other program's descriptors
  bool appended = false;
  m.host.before = [&](const HostCall& call) {
    if (call.op != HostOp::Lock || appended) return;
    appended = true;
    std::unique_ptr<Catalog> c;
    ASSERT_TRUE(Catalog::open(other, 'B', "ABC", CatalogUse::MustExist, CatalogAccess::Write, c).isOk());
    ASSERT_TRUE(c->appendEntries({fileEntry("NEW", "TXT", "OTHER"), diskEntry("OTHER")}).isOk());
  };
  ASSERT_EQ(m.runWith(MarkMode::Erase, {"work"}), RunEnd::BackToMenu);
  ASSERT_TRUE(appended);
  // WORK's three marked records go; DATA, WORKSHOP and the other program's OTHER stay.
  EXPECT_EQ(m.header(), (HeaderCounts{3, 4, 7}));
  EXPECT_EQ(m.record(7).text(field::volumeLabel), "OTHER      ");
  EXPECT_TRUE(m.record(8).isVolumeLabelRecord());
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "OTHER      ");
}

}  // namespace
}  // namespace dk

#include "maintenance/concatenate_catalogs.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "faulty_host_files.h"
#include "frame/console.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "maintenance_test_support.h"
#include "test_support.h"

namespace dk {
namespace {

using namespace dk::testing;

std::vector<CatalogRecord> firstEntries() {
  return {annotated(fileEntry("COMMAND", "COM", "WORK", 'D'), "01Command interpreter         DOS 3.1 IBM"),
          fileEntry("READ", "", "WORK"), diskEntry("WORK", 'D', 2)};
}
std::vector<CatalogRecord> secondEntries() {
  return {fileEntry("A", "TXT", "DATA"), fileEntry("B", "TXT", "DATA"), diskEntry("DATA", ' ', 2),
          fileEntry("C", "", "MORE"), diskEntry("MORE")};
}

std::string joinedBytes(const std::vector<CatalogRecord>& a, const std::vector<CatalogRecord>& b) {
  std::string bytes = bytesOf(joinedHeaderRecord(countsOf(a), countsOf(b)));
  for (const auto* part : {&a, &b})
    for (const CatalogRecord& r : *part) bytes += bytesOf(r);
  return bytes + bytesOf(endRecord());
}

struct JoinMachine : MaintenanceMachine {
  JoinMachine() {
    putCatalog(firstEntries(), "AB");
    putCatalog(secondEntries(), "CD");
  }
  // `typed` answers the prompts (a field of three letters needs no Enter); a
  // blank follows for the key that leaves the command.
  RunEnd join(const std::string& typed) {
    fake.type(typed + " ");
    return run([&] { concatenateCatalogs(p); });
  }
  size_t filesOnB() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path() + "/B"),
                                             std::filesystem::directory_iterator{}));
  }
};

TEST(Concatenate, JoinsTheEntriesOfBothInputsWholeUnderSummedCounts) {
  JoinMachine m;
  // Stale records after the end record of the first input are not copied.
  m.putCatalog(catalogBytes(firstEntries()) + bytesOf(fileEntry("STALE", "", "WORK")), "AB");
  // An existing, longer output is replaced whole.
  m.putCatalog(std::string(size_t{87} * 40, 'x'), "OUT");
  const std::string firstBefore = m.fileBytes("AB"), secondBefore = m.fileBytes("CD");
  ASSERT_EQ(m.join("ab\rcd\rout"), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes("OUT"), joinedBytes(firstEntries(), secondEntries()));
  EXPECT_EQ(m.header("OUT"), (HeaderCounts{3, 5, 8}));
  EXPECT_EQ(m.record(1, "OUT").bytes[86], ' ') << "the joined header ends in a blank";
  EXPECT_EQ(m.fileBytes("AB"), firstBefore) << "the inputs are only read";
  EXPECT_EQ(m.fileBytes("CD"), secondBefore);

  const std::vector<std::string> prompts = {
      std::string(15, ' ') + "Enter file extension for first  input DKEEPFIL.*** ab",
      std::string(15, ' ') + "Enter file extension for second input DKEEPFIL.*** cd",
      std::string(21, ' ') + "Enter file extension for output DKEEPFIL.*** out",
  };
  const auto& t = m.fake.lines;
  ASSERT_GE(t.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t[i], prompts[i]);
  // The header, each entry and the end record, 87 characters each (two rows).
  EXPECT_EQ(
      t[3],
      trimRight(
          joinedHeaderRecord(countsOf(firstEntries()), countsOf(secondEntries())).text(field::recordText)));
  EXPECT_EQ(t[3], std::string(17, ' ') + "5     8    3");
  EXPECT_EQ(t[5], trimRight(firstEntries()[0].text(field::recordText).substr(0, 80)));
  EXPECT_TRUE(m.hasLine("\\END OF FILE"));
  EXPECT_TRUE(m.hasLine(std::string(30, ' ') + "End of Concantinate"));
  EXPECT_TRUE(m.screenHas("Press any key for MENU"));
}

TEST(Concatenate, OneCatalogAsBothInputsGivesEachEntryTwice) {
  JoinMachine m;
  ASSERT_EQ(m.join("ab\rab\rnew"), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes("NEW"), joinedBytes(firstEntries(), firstEntries()));
  EXPECT_EQ(m.header("NEW"), (HeaderCounts{2, 4, 6}));
}

TEST(Concatenate, EmptyInputsGiveAnEmptyCatalog) {
  JoinMachine m;
  m.putCatalog(std::vector<CatalogRecord>{}, "E");
  m.putCatalog(std::string(), "Z");  // a file of no records reads as zero counts
  ASSERT_EQ(m.join("e\rz\rnew"), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes("NEW"), joinedBytes({}, {}));
}

TEST(Concatenate, EscAtAnyPromptGoesToTheMenuWithNothingOpened) {
  for (const char* typed : {"", "ab\r", "ab\rcd\r"}) {
    JoinMachine m;
    m.fake.type(typed).esc();
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu) << typed;
    EXPECT_EQ(m.filesOnB(), 2u) << typed;
    EXPECT_FALSE(m.transcriptHas("End of Concantinate"));
  }
}

TEST(Concatenate, AnEmptyExtensionStartsThePromptsAgainWithoutAMessage) {
  for (const char* typed : {"\r", "ab\r\r", "ab\rcd\r\r"}) {
    JoinMachine m;
    m.fake.type(typed).esc();
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu) << typed;
    EXPECT_EQ(m.linesContaining("first  input"), 2u) << typed;
    EXPECT_EQ(m.fake.lines.size(), m.linesContaining("Enter file extension")) << "no message";
  }
}

TEST(Concatenate, RefusalsWriteNothingAndAskAgain) {
  struct Case {
    const char* typed;
    std::string message;
  } cases[] = {
      {"ab\rcd\rAB\r", std::string(25, ' ') + "Output ext can't be same as input ext"},
      {"ab\rcd\rcD\r", std::string(25, ' ') + "Output ext can't be same as input ext"},
      {"xyzcd\rout", std::string(26, ' ') + "NO B:DKEEPFIL.xyz ON DRIVE"},
      {"ab\rq\rout", std::string(26, ' ') + "NO B:DKEEPFIL.Q ON DRIVE"},  // one letter comes back in capitals
      {"a*\rcd\rout", std::string(26, ' ') + "NO B:DKEEPFIL.a* ON DRIVE"},
      {"ab\rcd\ro.t", std::string(20, ' ') + "DKEEPFIL.o.t is not a valid file name"},
      {"ab\rbadout", std::string(15, ' ') + "Counts in DKEEPFIL.bad do not agree - catalogs not joined"},
  };
  for (const Case& c : cases) {
    JoinMachine m;
    m.putCatalog(catalogBytes({1, 1, 3}, secondEntries()), "BAD");
    m.fake.type(c.typed).esc();
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu) << c.typed;
    EXPECT_TRUE(m.hasLine(c.message)) << c.typed;
    EXPECT_EQ(m.linesContaining("first  input"), 2u) << "asked again: " << c.typed;
    EXPECT_EQ(m.filesOnB(), 3u) << "nothing created: " << c.typed;
    EXPECT_EQ(m.fileBytes("AB"), catalogBytes(firstEntries()));
  }
}

TEST(Concatenate, AJoinOfMoreThan9998EntriesIsRefusedBeforeTheOutputIsTouched) {
  JoinMachine m;
  std::vector<CatalogRecord> half(4999, fileEntry("F", "", "BIG"));
  half.back() = diskEntry("BIG", ' ', 4998);
  m.putCatalog(half, "BIG");
  half.push_back(fileEntry("G", "", "BIG"));
  m.putCatalog(half, "BG2");
  m.putCatalog(firstEntries(), "OUT");
  ASSERT_EQ(m.join("bigbg2out"), RunEnd::ScriptExhausted);  // the blank went into the next prompt
  EXPECT_TRUE(m.hasLine(std::string(15, ' ') + "Together more than 9,998 entries - catalogs not joined"));
  EXPECT_EQ(m.fileBytes("OUT"), catalogBytes(firstEntries()));

  // Exactly 9,998 entries are joined.
  JoinMachine n;
  half.pop_back();
  n.putCatalog(half, "BIG");
  ASSERT_EQ(n.join("bigbigout"), RunEnd::BackToMenu);
  EXPECT_EQ(n.header("OUT"), (HeaderCounts{2, 9996, 9998}));
}

TEST(Concatenate, MakingTheCatalogInUseTheOutputMakesTheNextCommandSortAgain) {
  for (const char* inUse : {"OUT ", "AB  "}) {
    JoinMachine m;
    m.p.catalog.catalogExt = inUse;
    m.p.sort.sortOrder = SortOrder::FilenameOrder;
    ASSERT_EQ(m.join("ab\rcd\rout"), RunEnd::BackToMenu);
    EXPECT_EQ(m.p.sort.sortOrder,
              std::string(inUse) == "AB  " ? SortOrder::FilenameOrder : SortOrder::NotSorted)
        << inUse;
  }
}

// An output name that leads to an input's file (a symbolic or a hard link)
// is the same file: refused as an equal extension is, both left as they were.
TEST(Concatenate, AnOutputThatIsALinkToAnInputIsTheSameFile) {
  for (const bool hard : {false, true}) {
    JoinMachine m;
    const std::string link = m.catalogPath("OUT");
    if (hard)
      std::filesystem::create_hard_link(m.catalogPath("CD"), link);
    else
      std::filesystem::create_symlink("DKEEPFIL.CD", link);
    m.fake.type("ab\rcd\rout").esc();
    ASSERT_EQ(m.run([&] { concatenateCatalogs(m.p); }), RunEnd::BackToMenu) << hard;
    EXPECT_TRUE(m.hasLine(std::string(25, ' ') + "Output ext can't be same as input ext")) << hard;
    EXPECT_EQ(m.fileBytes("CD"), catalogBytes(secondEntries())) << hard;
    EXPECT_EQ(m.fileBytes("AB"), catalogBytes(firstEntries())) << hard;
  }
}

// A new output appears whole or not at all: a write that fails leaves no
// file, not an empty one.
TEST(Concatenate, ANewOutputThatCannotBeWrittenLeavesNothing) {
  JoinMachine m;
  m.host.failNth(HostOp::Sync, 1, HostFault::fail(EIO), true, ".dirkeep-");
  std::optional<ProgramError> e = errorRaisedBy([&] { m.join("ab\rcd\rout"); });
  ASSERT_TRUE(e.has_value());
  m.host.clear();
  EXPECT_FALSE(m.catalogExists("OUT"));
  EXPECT_EQ(m.filesOnB(), 2u);
}

TEST(Concatenate, AFailedWriteLeavesTheOldOutputWhole) {
  JoinMachine m;
  m.putCatalog(firstEntries(), "OUT");
  m.host.setRule([](const HostCall& call) {
    return call.op == HostOp::Write && call.path.find(".dirkeep-") != std::string::npos
               ? HostFault::shortened()
               : HostFault::none();
  });
  std::optional<ProgramError> e = errorRaisedBy([&] { m.join("ab\rcd\rout"); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, errcode::kDiskFull);
  EXPECT_EQ(e->place, place::kConcatenate);
  m.host.clear();
  EXPECT_EQ(m.fileBytes("OUT"), catalogBytes(firstEntries()));
  EXPECT_EQ(m.filesOnB(), 3u);
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// A catalog file is absent or whole: a concatenation into a new output that
// fails leaves no empty output behind.
TEST(ConcatenateFaults, AFailedJoinIntoANewOutputLeavesNoFile) {
  JoinMachine m;
  m.host.failNth(HostOp::Write, 1, HostFault::shortened(), false, ".dirkeep-");
  EXPECT_EQ(errorRaisedBy([&] { m.join("ab\rcd\rnew"); }),
            (ProgramError{errcode::kDiskFull, place::kConcatenate}));
  closeAllFiles(m.p);
  EXPECT_FALSE(m.catalogExists("NEW"));
  EXPECT_EQ(m.filesOnB(), 2u);
}

}  // namespace
}  // namespace dk

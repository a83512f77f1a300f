#include "listing/entry_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "frame/console.h"
#include "listing/program_listing.h"

namespace dk {

namespace {

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

CatalogRecord command() {
  CatalogRecord r = fileRecord("COMMAND", "COM", 25307, 0, 0, "WORK");
  r.setLeft(field::dateText, " 10585");
  r.setRight(field::timeText, " 305P");
  r.setLeft(field::categoryCode, "AB");
  r.setLeft(field::description, "Command interpreter");
  r.setLeft(field::partOf, "DOS 3.1");
  r.setLeft(field::origin, "IBM");
  return r;
}

std::string paperLine(const CatalogRecord& r) {
  std::vector<ListingLine> lines = entryLines(r, LineForm::Paper);
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? "" : lines[0].text;
}

TEST(EntryLine, PaperShowsEveryFieldInItsColumns) {
  const std::string line = paperLine(command());
  EXPECT_EQ(line, "COMMAND .COM 25307  1-05-85  3:05P WORK" + blanks(8) + "AB Command interpreter" +
                      blanks(9) + "DOS 3.1  IBM     ");
  ASSERT_EQ(line.size(), 95u);
  EXPECT_EQ(line.substr(35, 11), "WORK       ");  // columns 36-46
  EXPECT_EQ(line.substr(50, 28), "Command interpreter         ");
  EXPECT_EQ(line.substr(78, 8), "DOS 3.1 ");
  EXPECT_EQ(line.substr(87, 8), "IBM     ");
}

TEST(EntryLine, AVolumeLabelRecordShowsItsBytesAndItsFileCount) {
  CatalogRecord r = volumeLabelRecord(12, 362496, "WORK");
  r.setLeft(field::description, "Work disk");
  EXPECT_EQ(paperLine(r), "    DISK" + blanks(5) + "362496" + blanks(6) + "12" + blanks(8) + "WORK" +
                              blanks(8) + "   " + "Work disk" + blanks(19) + blanks(17));
}

TEST(EntryLine, SizeDateAndTimeColumns) {
  struct Case {
    uint32_t size;
    const char* date;
    const char* time;
    const char* sizeColumn;
    const char* dateColumn;
    const char* timeColumn;
  };
  for (Case c : {Case{1234, " 10585", " 305P", " 1234", " 1-05-85", " 3:05P"},
                 Case{99998, "123199", "1159A", "99998", "12-31-99", "11:59A"},
                 Case{99999, "", "", "#9999", "  -  -  ", "  :   "},
                 Case{100000, "", "", "#0000", "  -  -  ", "  :   "},
                 Case{362496, "", "", "#2496", "  -  -  ", "  :   "}}) {
    SCOPED_TRACE(c.size);
    CatalogRecord r = fileRecord("A", "", c.size, 0, 0, "L");
    r.setLeft(field::dateText, c.date);
    r.setRight(field::timeText, c.time);
    EXPECT_EQ(sizeColumn(r), c.sizeColumn);
    EXPECT_EQ(dateColumn(r), c.dateColumn);
    EXPECT_EQ(timeColumn(r), c.timeColumn);
  }
}

TEST(EntryLine, NulRecordsGiveLinesOfTheirFullWidth) {
  CatalogRecord nul;
  EXPECT_EQ(paperLine(nul).size(), 95u);
  std::vector<ListingLine> screen = entryLines(nul, LineForm::Screen);
  ASSERT_EQ(screen.size(), 2u);
  EXPECT_EQ(screen[0].text.size(), 79u);
}

struct EntryMachine : CatalogMachine {
  // Description entry draws the entry in hand with an (empty) catalog open.
  EntryMachine() {
    put({});
    open();
  }
  // Prints at the top of a cleared screen.
  void print(const CatalogRecord& r) {
    clearScreen(p);
    fake.lines.clear();
    printEntryLine(p, r);
  }
};

TEST(EntryLine, AMarkedEntryIsInReverseVideoOnTheScreenOnly) {
  EntryMachine m;
  CatalogRecord r = command();
  r.bytes[0] = 'D';
  m.print(r);
  EXPECT_EQ(m.row(1), "COMMAND .COM 25307  1-05-85  3:05P WORK" + blanks(8) + "AB Command interpreter");
  EXPECT_EQ(m.row(2), blanks(50) + "DOS 3.1  IBM");
  for (int c = 1; c <= 80; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(m.attrAt(1, c), c <= 79 ? attr::kReverse : attr::kNormal);
    EXPECT_EQ(m.attrAt(2, c), c >= 50 && c <= 68 ? attr::kReverse : attr::kNormal);
  }
  EXPECT_EQ(m.p.console.textAttr, attr::kNormal);
  EXPECT_EQ(m.p.console.screen.cursorRow, 3);

  r.bytes[0] = ' ';
  m.print(r);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(m.attrAt(1, c), attr::kNormal);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(m.attrAt(2, c), attr::kNormal);

  // On paper a marked entry is like any other.
  r.bytes[0] = 'D';
  std::vector<ListingLine> paper = entryLines(r, LineForm::Paper);
  EXPECT_TRUE(paper[0].reverse.empty());
  EXPECT_EQ(paper[0].text, paperLine(command()));
}

TEST(EntryLine, ASecondLabelRecordInARowGetsTheSameLabelLineButNotWhileDescribing) {
  for (char key : {'V', 'D'}) {
    SCOPED_TRACE(key);
    EntryMachine m;
    m.command(key);
    m.print(volumeLabelRecord(3, 1000, "WORK"));
    printEntryLine(m.p, volumeLabelRecord(2, 500, "WORK"));
    printEntryLine(m.p, fileEntry("A", "TXT", "WORK"));
    printEntryLine(m.p, volumeLabelRecord(2, 500, "XYZ"));
    const size_t notes = key == 'V' ? 1 : 0;
    EXPECT_EQ(m.fake.lines.size(), 8 + notes);
    EXPECT_EQ(m.transcriptHas("Same Volume Label on 2 or more diskettes"), notes == 1);
    if (notes) {
      EXPECT_EQ(m.fake.lines[2], "Same Volume Label on 2 or more diskettes");
    }
  }
}

TEST(EntryLine, PollsTheKeysInAListingButNeverWhileDescribing) {
  for (char key : {'F', 'D'}) {
    SCOPED_TRACE(key);
    EntryMachine m;
    m.command(key);
    m.fake.keyAhead(charKey(27));
    m.print(command());
    EXPECT_EQ(m.fake.keysLeft(), key == 'D' ? 1u : 0u);
    EXPECT_EQ(m.p.listing.listingAborted, key != 'D');
  }
}

}  // namespace

}  // namespace dk

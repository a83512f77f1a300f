#include "maintenance/describe_entries.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "faulty_host_files.h"
#include "frame/console.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "frame/keyboard.h"
#include "listing/entry_line.h"
#include "maintenance_test_support.h"

namespace dk {
namespace {

using namespace dk::testing;

const std::string X = "01Text editor                 EDITPACKPD-DISK ";

// In file-name order: DISK DATA, DISK WORK, A.TXT, EDIT.COM DATA, EDIT.COM
// WORK, EDIT.TXT, READ. In volume-label order: DISK DATA, A.TXT, EDIT.COM
// DATA, EDIT.TXT, then DISK WORK, EDIT.COM WORK, READ.
std::vector<CatalogRecord> entries() {
  return {annotated(fileEntry("EDIT", "COM", "WORK"), X),
          fileEntry("READ", "", "WORK"),
          diskEntry("WORK", ' ', 2),
          fileEntry("EDIT", "COM", "DATA"),
          fileEntry("EDIT", "TXT", "DATA", 'D'),
          fileEntry("A", "TXT", "DATA"),
          diskEntry("DATA", ' ', 3)};
}
// Record numbers of the entries above.
enum : int { kEditWork = 2, kRead, kDiskWork, kEditData, kEditTxt, kA, kDiskData };

PcKey fKey(int n) { return extKey(static_cast<uint8_t>(scan::kF1 + n - 1)); }

struct DescribeMachine : MaintenanceMachine {
  DescribeMachine() {
    chooseCommand('D');
    fillTables(p);  // the function-key labels, as start-up fills them
    putCatalog(entries());
  }
  // The extension, then the sequence answer: "f" fills its field, "\r" takes the V.
  DescribeMachine& start(const std::string& sequence) {
    fake.type("abc" + sequence);
    return *this;
  }
  DescribeMachine& type(const std::string& keys) {
    fake.type(keys);
    return *this;
  }
  DescribeMachine& key(PcKey k) {
    fake.key(k);
    return *this;
  }
  DescribeMachine& f(int n) {
    fake.key(fKey(n));
    return *this;
  }
  RunEnd describe() {
    return run([&] { describeEntries(p); });
  }
  // The entries shown by the entry line, in order, by record number.
  std::vector<int> shown() const {
    std::vector<int> out;
    const std::vector<CatalogRecord> all = entries();
    for (const std::string& line : fake.lines) {
      for (size_t i = 0; i < all.size(); ++i) {
        // The line up to the volume label: each entry above has its own.
        const std::string prefix = trimRight(entryLines(all[i], LineForm::Screen)[0].text.substr(0, 46));
        if (line.starts_with(prefix)) out.push_back(static_cast<int>(i) + 2);
      }
    }
    return out;
  }
  std::string annotationOf(int n) const { return record(n).text(field::annotation); }
};

TEST(DescribeEntries, SearchShowsTheFirstEntryOfTheKeyInEitherOrder) {
  struct Case {
    std::string sequence, typed;
    int shown;  // 0: not found
  } cases[] = {
      {"f", "edit\r", kEditData},  // lower case; the first of three EDITs, by extension then label
      {"f", "EDIT.COM", 0},        // the dot and extension are compared with the name
      {"f", "\r", kDiskData},      // a blank key: the first entry of the order
      {"f", "read\r", kRead},      {"f", "b\r", 0},
      {"\r", "work\r", kDiskWork},  // the volume-label record leads its diskette
      {"\r", "data\r", kDiskData}, {"\r", "\r", kDiskData},
      {"\r", "dat\r", 0},
  };
  for (const Case& c : cases) {
    DescribeMachine m;
    m.start(c.sequence).type(c.typed);
    ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted) << c.typed;
    if (c.shown != 0) {
      EXPECT_EQ(m.shown(), std::vector<int>{c.shown}) << c.typed;
      EXPECT_TRUE(m.screenHas(std::string(22, ' ') + "Press a Function Key or Esc ")) << c.typed;
    } else {
      const std::string subject = c.sequence == "f" ? "Filename" : "Volume Label";
      std::string message(8, ' ');
      message += subject;
      message += " not found - Press Enter for next ";
      message += subject;
      EXPECT_TRUE(m.hasLine(message)) << c.typed;
      EXPECT_TRUE(m.shown().empty());
    }
  }
}

TEST(DescribeEntries, AfterNotFoundAnyKeyBringsBackTheScreenWithTheLastFieldRead) {
  DescribeMachine m;
  m.start("f").type("zzz\r").key(charKey(27));
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.row(1), std::string(28, ' ') + "Function Key Assignment");
  // The search read READ last; its name is the default now.
  EXPECT_EQ(m.row(6), std::string(15, ' ') + "Enter Filename to find - Esc to stop READ");
}

TEST(DescribeEntries, TheFunctionKeyScreen) {
  DescribeMachine m;
  m.start("\r");
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.row(1), std::string(28, ' ') + "Function Key Assignment");
  EXPECT_EQ(m.row(2), "- Prev Record  1 Hold Code  3 Hold Desc  5 Hold Part  7 Hold From  9 Hold All");
  EXPECT_EQ(m.row(3), "+ Next Record  2 Copy Code  4 Copy Desc  6 Copy Part  8 Copy From  10 Copy All");
  EXPECT_EQ(m.row(4), "* Enter Data" + std::string(19, ' ') + "Press Esc for Menu");
  EXPECT_EQ(m.row(5), "");
  EXPECT_EQ(m.row(6), std::string(15, ' ') + "Enter Volume Label to find - Esc to stop _");
  EXPECT_EQ(m.p.console.screen.rowText(25), std::string(28, ' ') + std::string(51, ' ') + " ");
  for (int c = 1; c <= 80; ++c)
    EXPECT_EQ(m.attrAt(25, c), c >= 29 && c <= 79 ? attr::kReverse : attr::kNormal) << "column " << c;
}

TEST(DescribeEntries, MinusAtTheFirstAndPlusAtTheLastShowTheSameEntryAgain) {
  DescribeMachine m;
  m.start("f").type("\r--+").type("read\r");  // not a search: the keys go to the waiting loop
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.shown(), (std::vector<int>{kDiskData, kDiskData, kDiskData, kDiskWork}));
  EXPECT_TRUE(m.hasLine(std::string(22, ' ') + "Press a Function Key or Esc - Prev Record"));
  EXPECT_TRUE(m.hasLine(std::string(22, ' ') + "Press a Function Key or Esc + Next Record"));

  DescribeMachine n;
  n.start("f").type("read\r++-");
  ASSERT_EQ(n.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(n.shown(), (std::vector<int>{kRead, kRead, kRead, kEditTxt}));
}

TEST(DescribeEntries, F9ThenPlusThenF10WritesTheNextEntryAtOnce) {
  DescribeMachine m;
  m.start("\r").type("work\r+").f(9).type("+").f(10);
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.annotationOf(kRead), X);
  EXPECT_EQ(m.shown(), (std::vector<int>{kDiskWork, kEditWork, kRead, kRead}));
  EXPECT_TRUE(m.hasLine(std::string(22, ' ') + "Press a Function Key or Esc 9 Hold All"));
  EXPECT_TRUE(m.hasLine(std::string(22, ' ') + "Press a Function Key or Esc 10 Copy All"));
  // The hold redrew the held-values line: part of, origin, code, description.
  EXPECT_EQ(m.p.console.screen.rowText(25).substr(28, 51),
            " EDITPACK PD-DISK  01 Text editor" + std::string(17, ' ') + " ");
  EXPECT_EQ(m.attrAt(25, 29), attr::kReverse);
  EXPECT_EQ(m.header(), countsOf(entries())) << "the header is not touched";
}

TEST(DescribeEntries, CopyKeysBeforeAnythingWasHeldWriteBlanks) {
  DescribeMachine m;
  m.start("\r").type("work\r+").f(2);
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.annotationOf(kEditWork), "  " + X.substr(2));
  EXPECT_EQ(m.record(kEditWork).view(field::fileIdentity), entries()[0].view(field::fileIdentity));
}

TEST(DescribeEntries, DataEntryTakesTheTypedValuesAndEqualsTakesTheHeldOne) {
  // "=" before anything was held clears the field; a one-letter code comes
  // back in capitals; Enter keeps the present content.
  DescribeMachine m;
  // Shift+Enter keeps what stands left of the cursor.
  m.start("\r").type("work\r+*").type("=").fake.shiftEnter();
  m.type("New description\r").type("\r").type("x").fake.shiftEnter();
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.annotationOf(kEditWork), "  " + fitLeft("New description", 28) + "EDITPACK" + "X       ");
  EXPECT_EQ(m.shown(), (std::vector<int>{kDiskWork, kEditWork, kEditWork}));
  for (const char* prompt : {"Enter Category Code", "Enter Description", "Enter Part of", "Enter Origin "}) {
    const std::string text(prompt);
    EXPECT_EQ(m.linesContaining(text), 1u) << text;
  }
  EXPECT_TRUE(m.hasLine(std::string(23, ' ') + "Enter Category Code ="));
  EXPECT_TRUE(m.hasLine(std::string(25, ' ') + "Enter Description New description"));
  EXPECT_TRUE(m.hasLine(std::string(29, ' ') + "Enter Part of EDITPACK"));
  EXPECT_TRUE(m.hasLine(std::string(29, ' ') + "Enter Origin  x"));

  // "=" ended with Esc takes the held value and goes on; F7 held the origin.
  DescribeMachine n;
  n.start("\r").type("work\r+").f(7).type("+*").type("ab").type("=").key(charKey(27)).type("\r=\r");
  ASSERT_EQ(n.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(n.annotationOf(kRead), "ab" + std::string(28 + 8, ' ') + "PD-DISK ");
}

TEST(DescribeEntries, AFunctionKeyInsideAPromptActsAtOnceAndTheFieldStaysUsable) {
  DescribeMachine m;
  // F9 holds EDIT.COM WORK's fields; on READ, F10 inside the category prompt
  // copies them into the record in hand: the code prompt still takes what is
  // typed, and the later prompts offer the copied values.
  m.start("\r").type("work\r+").f(9).type("+*").f(10).type("zz").f(3).type("\r\rmine").fake.shiftEnter();
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.annotationOf(kRead), "zz" + X.substr(2, 28) + "EDITPACK" + "mine    ");
  EXPECT_TRUE(m.hasLine(std::string(23, ' ') + "Enter Category Code zz")) << "typed on through the key";
  EXPECT_FALSE(m.transcriptHas("Press a Function Key or Esc 10 Copy All")) << "no label at the cursor";
  EXPECT_EQ(m.shown().back(), kRead);

  // Stopped inside the description prompt: the label stands on row 25, the
  // field on its row, and the held-values line was not redrawn by the hold.
  DescribeMachine n;
  n.start("\r").type("work\r+*1\r").f(9).type("Edi");
  ASSERT_EQ(n.describe(), RunEnd::ScriptExhausted);
  EXPECT_EQ(n.row(25).substr(0, 13), "9 Hold All");
  EXPECT_EQ(n.p.console.screen.rowText(25).substr(28, 51), std::string(51, ' '));
  const int row = n.p.console.screen.cursorRow;
  const std::string prompt = std::string(25, ' ') + "Enter Description Edi";
  EXPECT_EQ(n.row(row).substr(0, prompt.size()), prompt);
  EXPECT_EQ(n.p.console.screen.cursorColumn, 25 + 17 + 1 + 3 + 1) << "the cursor after the typed text";
}

TEST(DescribeEntries, EscInEachState) {
  // At the sequence question: the letter shown, V, is the answer.
  {
    DescribeMachine m;
    m.fake.type("abc").key(charKey(27));
    ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
    EXPECT_TRUE(m.transcriptHas("Sort by Volume Label"));
    EXPECT_TRUE(m.screenHas("Enter Volume Label to find - Esc to stop"));
  }
  // At the search prompt: the menu at once, the keys disarmed.
  {
    DescribeMachine m;
    m.start("f").key(charKey(27));
    ASSERT_EQ(m.describe(), RunEnd::BackToMenu);
    EXPECT_FALSE(m.p.console.functionKeyHandler);
    EXPECT_FALSE(m.screenHas("Press any key for MENU"));
  }
  // In the waiting loop: the function-key screen, the field of the record in hand as default.
  {
    DescribeMachine m;
    m.start("f").type("edit\r").key(charKey(27));
    ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
    EXPECT_EQ(m.row(1), std::string(28, ' ') + "Function Key Assignment");
    EXPECT_EQ(m.row(6), std::string(15, ' ') + "Enter Filename to find - Esc to stop EDIT");
  }
  // At a data-entry prompt: nothing written, though earlier prompts changed the record in hand.
  {
    DescribeMachine m;
    const std::string before = m.fileBytes();
    m.start("f").type("edit\r*zz").type("gone\r").key(charKey(27));
    ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
    EXPECT_EQ(m.fileBytes(), before);
    EXPECT_EQ(m.row(1), std::string(28, ' ') + "Function Key Assignment");
  }
  // After the command the function keys do nothing anywhere.
  {
    DescribeMachine m;
    m.start("f").key(charKey(27));
    ASSERT_EQ(m.describe(), RunEnd::BackToMenu);
    m.fake.key(fKey(10)).key(charKey('q'));
    EXPECT_EQ(waitKey(m.p), fKey(10));
  }
}

TEST(DescribeEntries, TheSequenceAnswerDecidesWhetherToSortAgain) {
  struct Case {
    SortOrder before;
    std::string answer;
    bool sorts;
    SortOrder after;
  } cases[] = {
      {SortOrder::FilenameOrder, "f", false, SortOrder::FilenameOrder},
      {SortOrder::VolumeLabelOrder, "f", true, SortOrder::FilenameOrder},
      {SortOrder::VolumeLabelOrder, "v", false, SortOrder::VolumeLabelOrder},
      {SortOrder::VolumeLabelOrder, "\r", false, SortOrder::VolumeLabelOrder},  // Enter takes the V shown
      {SortOrder::VolumeLabelOrder, "x", true, SortOrder::VolumeLabelOrder},    // anything else sorts again
      {SortOrder::FilenameOrder, "x", true, SortOrder::VolumeLabelOrder},
      {SortOrder::NotSorted, "v", true, SortOrder::VolumeLabelOrder},
  };
  for (const Case& c : cases) {
    DescribeMachine m;
    // A first run leaves a valid index in the order asked.
    if (c.before != SortOrder::NotSorted) {
      m.start(c.before == SortOrder::FilenameOrder ? "f" : "v").key(charKey(27));
      ASSERT_EQ(m.describe(), RunEnd::BackToMenu);
      m.fake.lines.clear();
    }
    m.start(c.answer);
    ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted) << c.answer;
    EXPECT_EQ(m.transcriptHas("Sort by"), c.sorts) << c.answer;
    EXPECT_EQ(m.p.sort.sortOrder, c.after) << c.answer;
  }
}

// The index D sorted, then another program changed the catalog while this one
// was at the menu (it had let go of the file): the index is made again, not
// used to read records that are no longer there (which gave ERROR 63).
// A catalog nobody touched keeps its index.
TEST(DescribeEntries, AnIndexMadeBeforeAnotherProgramChangedTheCatalogIsMadeAgain) {
  struct Case {
    const char* what;
    bool changeFromOutside;
    bool sortsAgain;
  } cases[] = {{"unchanged", false, false}, {"shortened from outside", true, true}};
  for (const Case& c : cases) {
    DescribeMachine m;
    m.start("f").key(charKey(27));
    ASSERT_EQ(m.describe(), RunEnd::BackToMenu) << c.what;
    closeAllFiles(m.p);  // the main menu lets go of the catalog
    if (c.changeFromOutside) {
      std::vector<CatalogRecord> fewer = {fileEntry("ZED", "TXT", "ONE"), diskEntry("ONE", ' ', 1)};
      m.putCatalog(fewer);
    }
    m.fake.lines.clear();
    m.start("f").type("zed\r");
    EXPECT_NO_THROW(m.describe()) << c.what;
    EXPECT_EQ(m.transcriptHas("Sort by"), c.sortsAgain) << c.what;
    EXPECT_FALSE(m.transcriptHas("ERROR")) << c.what;
    if (c.changeFromOutside) {
      EXPECT_TRUE(m.transcriptHas("ZED")) << c.what;
    }
  }
}

TEST(DescribeEntries, FieldValuesWithHighBytesAreStoredAsTypedWithinTheirWidths) {
  DescribeMachine m;
  const std::string description = "\xB0\xB1\xB2 caf\x82 \xFF" + std::string(18, '~');  // 28 characters
  m.start("f").type("read\r*").type("\xE1\xE2").type(description).type("\x7F\x80\r\r");
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);
  const CatalogRecord r = m.record(kRead);
  EXPECT_EQ(r.text(field::annotation), "\xE1\xE2" + description + "\x7F\x80      " + std::string(8, ' '));
  EXPECT_EQ(r.view(field::fileIdentity), entries()[1].view(field::fileIdentity));
  EXPECT_EQ(r.bytes[86], '\r');
  EXPECT_EQ(m.fileBytes().size(), size_t{87} * 9);
}

TEST(DescribeEntries, NeverWritesOutsideTheEntriesTheHeaderCounts) {
  // The header counts nine entries; the file holds two. The records past its
  // end read as NUL bytes and sort before the header, so the header stands
  // among the positions shown.
  DescribeMachine m;
  const std::string bytes =
      bytesOf(headerRecord({0, 9, 9})) + bytesOf(fileEntry("A", "", "L")) + bytesOf(fileEntry("B", "", "L"));
  m.putCatalog(bytes);
  m.start("\r").type("l\r-").f(2);
  std::optional<ProgramError> e = errorRaisedBy([&] { m.describe(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, errcode::kBadRecordNumber);
  EXPECT_EQ(e->place, place::kDescribeEntries);
  EXPECT_EQ(m.fileBytes(), bytes);
  EXPECT_FALSE(m.p.console.functionKeyHandler) << "disarmed on the way to the error handler";

  DescribeMachine n;
  n.putCatalog(bytes);
  n.start("\r").type("l\r--").f(2);
  e = errorRaisedBy([&] { n.describe(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(n.fileBytes(), bytes) << "nothing written past the end of the file";
}

// A file cut short in its last counted record: entering data there is refused
// like a record past the end, and the record is never padded out.
TEST(DescribeEntries, APartialLastRecordIsNeverWritten) {
  DescribeMachine m;
  const std::string whole = bytesOf(headerRecord({0, 2, 2})) + bytesOf(fileEntry("A", "", "L")) +
                            bytesOf(fileEntry("B", "", "L")) + bytesOf(endRecord());
  const std::string cut = whole.substr(0, 87 * 3 - 10);  // record 3 lacks its last 10 bytes
  m.putCatalog(cut);
  m.start("f").type("b\r*").type("C\rd\rp\ro\r");
  std::optional<ProgramError> e = errorRaisedBy([&] { m.describe(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, errcode::kBadRecordNumber);
  EXPECT_EQ(m.fileBytes(), cut);
}

TEST(DescribeEntries, EmptyCatalogShowsNoRecordsInFile) {
  DescribeMachine m;
  m.putCatalog(std::vector<CatalogRecord>{});
  m.fake.type("abc ");
  ASSERT_EQ(m.describe(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("No records in file B:DKEEPFIL.ABC"));
  EXPECT_FALSE(m.transcriptHas("sequence?"));
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// The sync after a description is written fails: the description is in the
// catalog, and description entry says so with a warning, not an error.
TEST(DescribeEntriesFaults, AFailedSyncAfterAWrittenDescriptionIsAWarning) {
  DescribeMachine m;
  m.host.failNth(HostOp::Sync, 1, HostFault::fail(EIO), false, "DKEEPFIL.ABC");
  m.start("\r").type("work\r+").f(2);
  ASSERT_EQ(m.describe(), RunEnd::ScriptExhausted);  // at the warning's key
  EXPECT_EQ(m.annotationOf(kEditWork), "  " + X.substr(2));
  EXPECT_TRUE(m.transcriptHas("WARNING: DKEEPFIL.ABC holds the changes, but the last sync failed"));
}

}  // namespace
}  // namespace dk

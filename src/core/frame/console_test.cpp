#include "frame/console.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <memory>

#include "catalog/catalog.h"
#include "frame/control.h"
#include "test_machine.h"
#include "text/text.h"

namespace dk {
namespace {

TEST(Screen, NumbersAreWrittenWithATrailingBlank) {
  TestMachine m;
  writeText(m.p, "ERROR ");
  writeNumber(m.p, 71);
  writeText(m.p, " AT LINE ");
  writeNumber(m.p, 2000);
  writeNumber(m.p, -5);
  EXPECT_EQ(m.row(1), "ERROR  71  AT LINE  2000 -5");
}

TEST(Screen, LineEndOnRow24ScrollsRowsOneTo24AndLeavesRow25) {
  TestMachine m;
  putCell(m.p, 25, 8, 'S', attr::kReverse);
  for (int i = 1; i <= 30; ++i) writeLine(m.p, "line " + std::to_string(i));
  EXPECT_EQ(m.row(1), "line 8");
  EXPECT_EQ(m.row(23), "line 30");
  EXPECT_EQ(m.row(24), "");
  EXPECT_EQ(m.row(25), "       S");
  EXPECT_EQ(m.attrAt(25, 8), attr::kReverse);
  EXPECT_EQ(m.p.console.screen.cursorRow, 24);
}

TEST(Screen, TextPastColumn80GoesOnAtTheNextLine) {
  TestMachine m;
  writeText(m.p, std::string(80, 'a'));
  EXPECT_EQ(m.p.console.screen.cursorRow, 1);
  writeText(m.p, "b");
  EXPECT_EQ(m.row(2), "b");
}

TEST(Screen, WriteAtIndentsWithBlanksAndStartsANewLineWhenPastTheColumn) {
  TestMachine m;
  writeAt(m.p, 26, "Press");
  EXPECT_EQ(m.row(1), std::string(25, ' ') + "Press");
  writeAt(m.p, 10, "x");
  EXPECT_EQ(m.row(2), std::string(9, ' ') + "x");
}

TEST(PressAnyKey, EchoesALetterInUpperCaseAndEndsTheLine) {
  const struct {
    PcKey key;
    const char* echo;
    int code;
  } cases[] = {
      {charKey('y'), "Y", 'Y'}, {charKey('Y', true), "Y", 'Y'}, {charKey(27), "", 27},
      {charKey(13), "", 13},    {extKey(scan::kF1), "", 0},     {charKey('7'), "7", '7'},
  };
  for (const auto& c : cases) {
    TestMachine m;
    m.fake.key(c.key);
    pressAnyKey(m.p);
    std::string expected = std::string(25, ' ') + "Press any key to continue " + c.echo;
    while (expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(m.row(2), expected) << c.echo;
    EXPECT_EQ(m.p.console.lastKeyCode, c.code);
    EXPECT_EQ(m.p.console.screen.cursorRow, 3);
    EXPECT_EQ(m.p.console.screen.cursorColumn, 1);
    EXPECT_TRUE(m.p.console.capsLock);
    EXPECT_TRUE(m.p.console.numLock);
  }
}

TEST(PressAnyKey, KeysTypedBeforeItDoNotAnswerIt) {
  TestMachine m;
  m.fake.keyAhead(charKey('a')).key(charKey('b'));
  pressAnyKey(m.p);
  EXPECT_EQ(m.p.console.lastKey, "B");  // Caps Lock is on: plain b arrives as B
  EXPECT_EQ(m.fake.keysLeft(), 0u);
}

TEST(PressKeyForMenu, KeysTypedBeforeItDoAnswerIt) {
  TestMachine m;
  m.fake.keyAhead(charKey('a')).key(charKey('b'));
  pressKeyForMenu(m.p);
  EXPECT_EQ(m.p.console.lastKey, "a");
  EXPECT_EQ(m.row(2), std::string(27, ' ') + "Press any key for MENU");
  EXPECT_EQ(m.fake.keysLeft(), 1u);
}

TEST(ReturnToMenu, WaitsForAKeyThenLeavesForTheMenu) {
  TestMachine m;
  m.fake.key(charKey('q'));
  EXPECT_EQ(m.run([&] { returnToMenu(m.p); }), RunEnd::BackToMenu);
  EXPECT_TRUE(m.screenHas("Press any key for MENU"));
}

TEST(StatusLine, LeavesTheCursorWhereItWasAndTheTextNormal) {
  TestMachine m;
  locate(m.p, 7, 33);
  showStatusLine(m.p);
  EXPECT_EQ(m.p.console.screen.cursorRow, 7);
  EXPECT_EQ(m.p.console.screen.cursorColumn, 33);
  EXPECT_EQ(m.p.console.textAttr, attr::kNormal);
  const std::string message = " Press Esc to cancel or press any key to stop/start scroll/print ";
  ASSERT_EQ(message.size(), 65u);
  EXPECT_EQ(m.row(25), std::string(7, ' ') + message.substr(0, 64));  // the trailing blank is trimmed
  EXPECT_EQ(m.attrAt(25, 8), attr::kReverse);
  EXPECT_EQ(m.attrAt(25, 72), attr::kReverse);
  EXPECT_EQ(m.attrAt(25, 73), attr::kNormal);
  writeText(m.p, "x");
  EXPECT_EQ(m.attrAt(7, 33), attr::kNormal);
}

TEST(TimedPause, PausesFortyTicksAndKeepsTypedKeys) {
  TestMachine m;
  m.fake.keyAhead(charKey('k'));
  timedPause(m.p);
  EXPECT_EQ(m.fake.ticksPaused, 40);
  EXPECT_EQ(m.fake.keysLeft(), 1u);
}

TEST(NoRecordsInFile, NamesTheCatalogThenLeavesForTheMenu) {
  TestMachine m;
  m.p.catalog.catalogFileName = "B:DKEEPFIL.ABC ";
  m.fake.key(charKey(' '));
  EXPECT_EQ(m.run([&] { noRecordsInFile(m.p); }), RunEnd::BackToMenu);
  EXPECT_EQ(m.row(2), std::string(21, ' ') + "No records in file B:DKEEPFIL.ABC");
}

TEST(CommonErrorHandler, ScanErrorShowsTheDiskMessage) {
  TestMachine m;
  setTextAttr(m.p, attr::kReverse);
  m.fake.key(charKey(' '));
  reportScanError(m.p);
  EXPECT_EQ(m.row(2), std::string(18, ' ') + "DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED");
  EXPECT_EQ(m.attrAt(2, 19), attr::kNormal);
}

TEST(CommonErrorHandler, OtherErrorsShowCodeAndPlaceAndCloseFiles) {
  TestMachine m;
  std::unique_ptr<Catalog> open;
  ASSERT_TRUE(
      Catalog::open(*m.p.platform.files, 'B', "TST", CatalogUse::CreateIfMissing, CatalogAccess::Read, open)
          .isOk());
  m.p.catalog.handle = std::move(open);
  m.fake.key(charKey(' '));
  reportProgramError(m.p, ProgramError{61, 1030});
  EXPECT_EQ(m.row(2), std::string(30, ' ') + "ERROR  61  AT LINE  1030");
  EXPECT_EQ(m.p.catalog.handle, nullptr);
  EXPECT_TRUE(m.screenHas("Press any key to continue"));
}

// The cause of an error is told beside the handler's screen, never on it:
// rows 1-24 are cell for cell what they are without a cause; the title and
// row 25 (reverse video, centred, anything unprintable as '?') carry it. An
// error without a cause leaves both as they were.
TEST(CommonErrorHandler, TheCauseGoesToTheTitleAndRow25AndTheScreenStaysAsItIs) {
  const Status cause = Status::fromErrno(ENOSPC, "cannot write DKEEPFIL.\x1b[2JTST");
  auto shown = [](const Status& why) {
    auto m = std::make_unique<TestMachine>();
    writeLine(m->p, "a command's last line");
    putCell(m->p, 25, 8, 'S', attr::kReverse);  // a status line left behind
    m->fake.key(charKey(' '));
    reportProgramError(m->p, ProgramError{61, 1030, why});
    return m;
  };
  auto plain = shown(Status::ok());
  auto told = shown(cause);
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      EXPECT_EQ(told->p.console.screen.at(r, c).ch, plain->p.console.screen.at(r, c).ch) << r << "," << c;
  EXPECT_EQ(plain->row(25), "       S");
  EXPECT_EQ(plain->fake.title, "");
  const std::string text = " cannot write DKEEPFIL.?[2JTST: disk full (No space left on device) ";
  const int from = (kScreenCols - static_cast<int>(text.size())) / 2 + 1;
  EXPECT_EQ(told->row(25), std::string(static_cast<size_t>(from - 1), ' ') + trimRight(text));
  EXPECT_EQ(told->attrAt(25, from), attr::kReverse);
  EXPECT_EQ(told->attrAt(25, from - 1), attr::kNormal);
  EXPECT_EQ(
      told->fake.title,
      "DIRKEEP - ERROR 61 AT LINE 1030: cannot write DKEEPFIL.?[2JTST: disk full (No space left on device)");
}

// A scan error's cause goes to the title; its screen and row 25 stay.
TEST(CommonErrorHandler, AScanErrorsCauseGoesToTheTitle) {
  TestMachine m;
  putCell(m.p, 25, 15, 'R', attr::kReverse);
  m.fake.key(charKey(' '));
  reportScanError(m.p, Status::fromErrno(EIO, "cannot read /srv/A/01.img"));
  EXPECT_EQ(m.row(2), std::string(18, ' ') + "DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED");
  EXPECT_EQ(m.row(25), std::string(14, ' ') + "R");
  EXPECT_EQ(
      m.fake.title,
      "DIRKEEP - DISK I/O ERROR: cannot read /srv/A/01.img: device input/output error (Input/output error)");
}

}  // namespace
}  // namespace dk

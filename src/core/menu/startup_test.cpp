#include "menu/startup.h"

#include <gtest/gtest.h>

#include "frame/console.h"
#include "test_machine.h"

namespace dk {
namespace {

const PcKey kEnter = charKey(13);

// Banner key, then Enter at the three start-up questions.
void defaultStartUp(TestMachine& m, PcKey bannerKey = charKey(' ')) {
  m.fake.key(bannerKey).key(kEnter).key(kEnter).key(kEnter);
}

TEST(StartUp, BannerShowsTheDoubleLineTitleAndWaitsForAKey) {
  TestMachine m;
  EXPECT_EQ(m.run([&] { startUp(m.p); }), RunEnd::ScriptExhausted);
  const std::string row1 = m.fake.lastPresented.rowText(1);  // the banner, before the options screen
  EXPECT_EQ(row1.substr(20, 12), std::string(12, '\xCD'));
  EXPECT_EQ(row1.substr(32, 17), " U S E R W A R E ");
  EXPECT_EQ(row1.substr(49, 15), std::string(15, '\xCD'));
  EXPECT_EQ(m.fake.lastPresented.rowText(3).substr(29, 23), "User-Supported Software");
  EXPECT_EQ(m.fake.lastPresented.rowText(5).substr(10, 48),
            "              DIRKEEP Version 2.4  27 April 1985");
  EXPECT_EQ(m.fake.lastPresented.rowText(9).substr(10, 62),
            "This program reads diskette directories and prints or displays");
  for (int r = 5; r <= 21; ++r)
    EXPECT_EQ(m.fake.lastPresented.rowText(r).substr(0, 10), std::string(10, ' ')) << "row " << r;
  EXPECT_EQ(m.fake.lastPresented.rowText(23).substr(25, 25), "Press any key to continue");
}

TEST(StartUp, EnterAtEachQuestionTakesTheDefaults) {
  TestMachine m;
  defaultStartUp(m);
  EXPECT_EQ(m.run([&] { startUp(m.p); }), RunEnd::Returned);
  EXPECT_EQ(m.p.frame.catalogDrive, "B");
  EXPECT_FALSE(m.p.frame.pauseAfterSortTime);
  EXPECT_FALSE(m.p.frame.printerHasElite);
  EXPECT_FALSE(m.p.frame.conversionEnabled);
  EXPECT_EQ(m.p.frame.menuLetters, std::string("FVREMDXH\x0B"
                                               "AC"));
  EXPECT_EQ(m.p.frame.functionKeyLabels[12], "+ Next Record  ");
  EXPECT_EQ(m.p.frame.sameLabelNote, "Same Volume Label on 2 or more diskettes");
  EXPECT_EQ(m.row(3), std::string(19, ' ') + "MASTER DIRECTORY BY FILENAME AND DISKETTE LABEL");
  EXPECT_TRUE(m.transcriptHas("                    Create/use DKEEPFIL.*** file(s) on drive B"));
  EXPECT_TRUE(m.transcriptHas("                    Stop after display of sort time? y/N N"));
  EXPECT_TRUE(
      m.transcriptHas("  Does your printer use Esc M (CHR$(27)CHR$(77) for 12 CPI Elite spacing? y/N N"));
}

TEST(StartUp, CatalogDriveMustBeALetterAToF) {
  TestMachine m;
  m.fake.key(charKey(' ')).type("G").type(" ").type("1").type("c").type("y").type("y");
  EXPECT_EQ(m.run([&] { startUp(m.p); }), RunEnd::Returned);
  EXPECT_EQ(m.p.frame.catalogDrive, "C");
  EXPECT_TRUE(m.p.frame.pauseAfterSortTime);
  EXPECT_TRUE(m.p.frame.printerHasElite);
  int asked = 0;
  for (const auto& line : m.fake.lines)
    if (line.find("Create/use DKEEPFIL.*** file(s) on drive") != std::string::npos) ++asked;
  EXPECT_EQ(asked, 4);
}

TEST(StartUp, ServiceKeyAtTheBannerEnablesTheConversion) {
  TestMachine m;
  defaultStartUp(m, charKey(kServiceKey));
  m.run([&] { startUp(m.p); });
  EXPECT_TRUE(m.p.frame.conversionEnabled);
  EXPECT_EQ(m.p.frame.menuLetters, std::string("FVREMDXH\x0B"
                                               "ACT"));
}

TEST(MainMenu, ShowsTenCommandsAndHidesT) {
  TestMachine m;
  defaultStartUp(m);
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.row(1), std::string(28, ' ') + "DIRKEEP FUNCTION MENU");
  EXPECT_EQ(m.row(3), std::string(20, ' ') + "R  Read directories from diskettes");
  EXPECT_EQ(m.row(12), std::string(20, ' ') + "X  eXit program");
  EXPECT_EQ(m.row(14), std::string(23, ' ') + "Enter letter for function");
  EXPECT_FALSE(m.screenHas("KORVIN"));
  EXPECT_TRUE(m.p.console.screen.cursorVisible);
}

TEST(MainMenu, ConversionLineComesFirstWhenEnabled) {
  TestMachine m;
  defaultStartUp(m, charKey(kServiceKey));
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.row(3), std::string(20, ' ') + "T  KORVIN Conversion");
  EXPECT_EQ(m.row(13), std::string(20, ' ') + "X  eXit program");
}

TEST(MainMenu, KeysThatAreNotCommandsSayBadOptionCode) {
  const struct {
    const char* name;
    PcKey key;
  } cases[] = {{"Q", charKey('q')},
               {"Shift+F (lower case under Caps Lock)", charKey('F', true)},
               {"T while the conversion is hidden", charKey('t')},
               {"digit", charKey('5')},
               {"extended key", extKey(scan::kF1)}};
  for (const auto& c : cases) {
    TestMachine m;
    defaultStartUp(m);
    m.fake.key(c.key);
    m.run([&] { runProgram(m.p); });
    EXPECT_TRUE(m.screenHas(std::string(30, ' ') + "Bad option code")) << c.name;
    EXPECT_TRUE(m.screenHas("Press any key to continue")) << c.name;
  }
}

TEST(MainMenu, BadOptionReturnsToTheMenuAfterAKey) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('q')).key(charKey(' '));
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.row(1), std::string(28, ' ') + "DIRKEEP FUNCTION MENU");
  EXPECT_FALSE(m.screenHas("Bad option code"));
}

TEST(MainMenu, PlainLettersSelectCommandsUnderCapsLock) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('h'));
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.p.frame.menuChoice, 8);
  EXPECT_TRUE(m.screenHas("Prompts for entry of a single character are displayed as"));
}

TEST(MainMenu, ServiceKeyShowsFreeMemoryEvenWithTheConversionHidden) {
  TestMachine m;
  m.fake.freeBytes = 60123;
  defaultStartUp(m);
  m.fake.key(charKey(kServiceKey));
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.p.frame.menuChoice, 9);
  EXPECT_TRUE(m.screenHas(std::string(36, ' ') + "FRE= 60123 "));
  EXPECT_TRUE(m.screenHas("Press any key to continue"));
}

TEST(MainMenu, XEndsTheProgramAfterThePause) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('x'));
  EXPECT_EQ(m.run([&] { EXPECT_EQ(runProgram(m.p), 0); }), RunEnd::Returned);
  EXPECT_EQ(m.row(11), std::string(34, ' ') + "END PROGRAM");
  EXPECT_EQ(m.fake.pauses, 1);
  EXPECT_EQ(m.fake.screenAtPause.rowText(11).substr(34, 11), "END PROGRAM");
}

TEST(MainMenu, FAndVStartTheListingInTheirOrder) {
  for (auto [key, choice] : {std::pair{'f', 1}, std::pair{'v', 2}}) {  // plain keys: Caps Lock makes capitals
    TestMachine m;
    defaultStartUp(m);
    m.fake.key(charKey(static_cast<uint8_t>(key)));
    m.run([&] { runProgram(m.p); });
    EXPECT_EQ(m.p.frame.menuChoice, choice) << key;
    EXPECT_TRUE(m.screenHas("Use Display or Printer? D/p")) << key;
    EXPECT_FALSE(m.screenHas("Bad option code")) << key;
  }
}

TEST(MainMenu, RStartsReadingDirectories) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('r'));
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.p.frame.menuChoice, 3);
  EXPECT_EQ(m.row(12), std::string(17, ' ') + "Enter file extension for DKEEPFIL.*** _");
}

TEST(MainMenu, EMCAndDStartEraseMarkCopyAndDescriptionEntry) {
  for (auto [key, choice] : {std::pair{'e', 4}, std::pair{'m', 5}, std::pair{'c', 11}, std::pair{'d', 6}}) {
    TestMachine m;
    defaultStartUp(m);
    m.fake.key(charKey(static_cast<uint8_t>(key)));
    m.run([&] { runProgram(m.p); });
    EXPECT_EQ(m.p.frame.menuChoice, choice) << key;
    EXPECT_EQ(m.row(12), std::string(17, ' ') + "Enter file extension for DKEEPFIL.*** _") << key;
  }
}

TEST(MainMenu, AStartsConcatenation) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('a'));
  m.run([&] { runProgram(m.p); });
  EXPECT_EQ(m.row(1), std::string(15, ' ') + "Enter file extension for first  input DKEEPFIL.*** _");
}

TEST(KeyboardHelp, TwoPagesWithTheirExamplesThenTheMenu) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('h'));
  m.run([&] { runProgram(m.p); });
  // Page 1 waits for its key.
  EXPECT_EQ(m.row(2), std::string(35, ' ') + "  or Y");
  EXPECT_EQ(m.attrAt(2, 36), attr::kCursor);
  EXPECT_EQ(m.attrAt(2, 37), attr::kNormal);
  EXPECT_EQ(m.attrAt(2, 41), attr::kCursor);
  EXPECT_EQ(m.row(11), std::string(30, ' ') + "as VOLUMELABEL");
  EXPECT_EQ(m.attrAt(11, 33), attr::kNormal);
  EXPECT_EQ(m.attrAt(11, 34), attr::kCursor);
  EXPECT_EQ(m.attrAt(11, 35), attr::kField);
  EXPECT_EQ(m.attrAt(11, 44), attr::kField);
  EXPECT_EQ(m.attrAt(11, 45), attr::kNormal);
  EXPECT_EQ(m.row(18), "        move to the right as characters are changed, added or deleted.");
  EXPECT_EQ(m.row(20), std::string(25, ' ') + "Press any key to continue");

  TestMachine m2;
  defaultStartUp(m2);
  m2.fake.key(charKey('h')).key(charKey(27));
  m2.run([&] { runProgram(m2.p); });
  EXPECT_EQ(m2.row(1), "        Prompts may be changed or edited by use of the following keys:");
  EXPECT_EQ(m2.row(3), "        Tab (Left & Right Arrows)  Pressing the tab key retains the");
  EXPECT_EQ(m2.row(20), "              was prior to any changes.");
  EXPECT_EQ(m2.row(22), "        Copy this screen to the printer for reference (Shift & PrtSc)");
  EXPECT_EQ(m2.row(24), std::string(25, ' ') + "Press any key to continue");

  TestMachine m3;
  defaultStartUp(m3);
  m3.fake.key(charKey('h')).key(charKey(27)).key(charKey(13));
  m3.run([&] { runProgram(m3.p); });
  EXPECT_EQ(m3.row(1), std::string(28, ' ') + "DIRKEEP FUNCTION MENU");
}

TEST(KeyboardHelp, KeysTypedWhileAPageIsWrittenDoNotTurnIt) {
  TestMachine m;
  defaultStartUp(m);
  m.fake.key(charKey('h')).keyAhead(charKey('z'));
  m.run([&] { runProgram(m.p); });
  EXPECT_TRUE(m.screenHas("Prompts for entry of a single character are displayed as"));
}

}  // namespace
}  // namespace dk

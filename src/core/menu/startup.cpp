#include "menu/startup.h"

#include <string>

#include "frame/console.h"
#include "prompt/prompt_field.h"
#include "version.h"

namespace dk {

namespace {

constexpr uint8_t kDoubleLine = 205;

void bannerLine(Program& p, std::string_view text) {
  if (!text.empty()) writeAt(p, 11, text);
  newLine(p);
}

void showBanner(Program& p) {
  locate(p, 1, 21);
  writeText(p, std::string(12, static_cast<char>(kDoubleLine)));
  writeText(p, " U S E R W A R E ");
  writeText(p, std::string(15, static_cast<char>(kDoubleLine)));
  newLine(p);
  newLine(p);
  writeAt(p, 30, "User-Supported Software");
  newLine(p);
  newLine(p);
  bannerLine(p, std::string("              DIRKEEP Version ") + kProgramVersion + "  27 April 1985");
  for (const char* line : {
           "",
           "      Rebuilt for today's machines: images and USB drives",
           "",
           "This program reads diskette directories and prints or displays",
           "     directories in filename or in volume label sequence.",
           "",
           "If you find DIRKEEP useful, your support is welcome.",
           "Questions, comments and reports of problems are welcome",
           "through the DIRKEEP project's issue tracker, where new",
           "versions are announced.  Please include the version",
           "number shown above with every report.",
           "",
           "You may copy DIRKEEP and give it to others, provided",
           "that it is passed on complete and unchanged, that no",
           "fee is charged for it, and that this notice stays with it.",
           "DIRKEEP comes with no warranty of any kind.",
       })
    bannerLine(p, line);
}

void showOptionsScreen(Program& p) {
  clearScreen(p);
  showCursor(p, true);
  locate(p, 3, 20);
  writeLine(p, "MASTER DIRECTORY BY FILENAME AND DISKETTE LABEL");
  newLine(p);
  for (const char* line : {
           "DIRKEEP is User-Supported Software.  You are welcome to copy it",
           "and to share copies with others, on these conditions:",
           "  - the program and its documents are copied complete and unchanged;",
           "  - no fee or other consideration is charged for a copy;",
           "  - it is not sold, nor bundled with goods or services for sale;",
           "  - this notice is shown whenever the program is started.",
           "Keep a copy of your DKEEPFIL.*** catalog files on a second",
           "diskette: a catalog is only as safe as its last backup.",
       })
    writeLine(p, std::string("      ") + line);
  newLine(p);
  writeLine(p, "      DIRKEEP can create/use DKEEPFIL.*** files on any drive other than");
  writeLine(p, "      the drive that you will use to read directories from diskette.");
}

// A one-character question with a default; returns the upper-case answer.
std::string askChar(Program& p, const char* defaultValue) {
  p.prompt.promptValue = defaultValue;
  promptChar(p);
  return p.prompt.promptValue;
}

void askOptions(Program& p) {
  for (;;) {
    newLine(p);
    writeText(p, std::string(20, ' ') + "Create/use DKEEPFIL.*** file(s) on drive");
    std::string drive = askChar(p, "B");
    if (drive.size() == 1 && drive[0] >= 'A' && drive[0] <= 'F') {
      p.frame.catalogDrive = drive;
      break;
    }
  }
  newLine(p);
  writeText(p, std::string(20, ' ') + "Stop after display of sort time? y/N");
  p.frame.pauseAfterSortTime = askChar(p, "N") == "Y";
  newLine(p);
  writeText(p, "  Does your printer use Esc M (CHR$(27)CHR$(77) for ");
  writeText(p, "12 CPI Elite spacing? y/N");
  p.frame.printerHasElite = askChar(p, "N") == "Y";
}

}  // namespace

void fillTables(Program& p) {
  p.frame.sameLabelNote = "Same Volume Label on 2 or more diskettes";
  p.frame.functionKeyLabels = {"",
                               "1 Hold Code",
                               "2 Copy Code",
                               "3 Hold Desc",
                               "4 Copy Desc",
                               "5 Hold Part",
                               "6 Copy Part",
                               "7 Hold From",
                               "8 Copy From",
                               "9 Hold All",
                               "10 Copy All",
                               "- Prev Record  ",
                               "+ Next Record  "};
  p.frame.menuLetters = menuLettersFor(p.frame.conversionEnabled);
}

void startUp(Program& p) {
  clearScreen(p);
  setTextAttr(p, attr::kNormal);
  showCursor(p, false);
  showBanner(p);
  pressAnyKey(p);
  if (p.console.lastKeyCode == kServiceKey) p.frame.conversionEnabled = true;
  showOptionsScreen(p);
  askOptions(p);
  fillTables(p);
}

int runProgram(Program& p) {
  startUp(p);
  mainMenuLoop(p);
  return 0;
}

}  // namespace dk

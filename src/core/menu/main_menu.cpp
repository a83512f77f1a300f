#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/control.h"
#include "input/foreign_conversion.h"
#include "input/read_directories.h"
#include "listing/listing_command.h"
#include "maintenance/concatenate_catalogs.h"
#include "maintenance/copy_descriptions.h"
#include "maintenance/describe_entries.h"
#include "maintenance/mark_erase.h"
#include "menu/startup.h"
#include "prompt/keyboard_help.h"

namespace dk {

namespace {

using Command = void (*)(Program&);

void badOption(Program& p) {
  newLine(p);
  newLine(p);
  writeText(p, std::string(30, ' ') + "Bad option code");
  pressAnyKey(p);
}

void freeMemoryDisplay(Program& p) {
  newLine(p);
  writeText(p, std::string(36, ' ') + "FRE=");
  writeNumber(p, static_cast<long>(p.platform.machine->freeMemory()));
  pressAnyKey(p);
}

void endOfProgram(Program& p) {
  clearScreen(p);
  locate(p, 11, 35);
  writeText(p, "END PROGRAM");
  timedPause(p);
  throw EndProgram{};
}

void conversionCommand(Program& p) {
  if (!p.frame.conversionEnabled) return badOption(p);
  foreignConversion(p);
}

// Every command of the menu, in the order of menuLetters: menuChoice is the
// position of the key in menuLetters plus 1, and commands that share code
// learn from it which key started them. `shownAt` orders the menu lines
// (0: the key has no line on the menu).
struct MenuCommand {
  char key;
  int shownAt;
  const char* text;
  Command run;
};

constexpr MenuCommand kMenu[] = {
    {'F', 2, "F  display/print by Filename", listingCommand},
    {'V', 3, "V  display/print by Volume label", listingCommand},
    {'R', 1, "R  Read directories from diskettes", readDirectories},
    {'E', 4, "E  Erase filenames/volume labels", eraseEntries},
    {'M', 5, "M  Mark/unmark filenames/volume labels", markEntries},
    {'D', 7, "D  enter Description", describeEntries},
    {'X', 10, "X  eXit program", endOfProgram},
    {'H', 9, "H  Help - keyboard input", showKeyboardHelp},
    {kServiceKey, 0, "", freeMemoryDisplay},
    {'A', 8, "A  concAntinate two DKEEPFIL files", concatenateCatalogs},
    {'C', 6, "C  Copy description", copyDescriptions},
    {'T', -1, "T  KORVIN Conversion", conversionCommand},  // shown first, once enabled
};

Command commandFor(int menuChoice) {
  if (menuChoice < 1 || menuChoice > static_cast<int>(std::size(kMenu))) return badOption;
  return kMenu[menuChoice - 1].run;
}

void showMenu(Program& p) {
  clearScreen(p);
  closeAllFiles(p);
  p.listing.toPrinter = false;
  locate(p, 1, 29);
  writeLine(p, "DIRKEEP FUNCTION MENU");
  newLine(p);
  std::vector<const MenuCommand*> lines;
  for (const MenuCommand& c : kMenu)
    if (c.shownAt > 0 || (c.shownAt < 0 && p.frame.conversionEnabled)) lines.push_back(&c);
  std::sort(lines.begin(), lines.end(),
            [](const MenuCommand* a, const MenuCommand* b) { return a->shownAt < b->shownAt; });
  const std::string indent(20, ' ');
  for (const MenuCommand* c : lines) writeLine(p, indent + c->text);
  newLine(p);
  showCursor(p, true);
  writeText(p, std::string(23, ' ') + "Enter letter for function ");
  readKey(p);
  const size_t at = p.frame.menuLetters.find(p.console.lastKey);
  p.frame.menuChoice = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace

std::string menuLettersFor(bool conversionEnabled) {
  std::string letters;
  for (const MenuCommand& c : kMenu)
    if (c.key != 'T' || conversionEnabled) letters += c.key;
  return letters;
}

void mainMenuLoop(Program& p) {
  for (;;) {
    try {
      showMenu(p);
      commandFor(p.frame.menuChoice)(p);
    } catch (const BackToMenu&) {
    } catch (const EndProgram&) {
      return;
    } catch (const ProgramError& error) {
      reportProgramError(p, error);
    }
  }
}

}  // namespace dk

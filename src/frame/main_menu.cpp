#include <string>

#include "frame/console.h"
#include "frame/control.h"
#include "frame/startup.h"
#include "input/read_directories.h"
#include "prompt/keyboard_help.h"

namespace dk {

namespace {

using Command = void (*)(Program&);

// A command a later version of the program brings: its key goes back to the menu.
void notYetAvailable(Program&) {}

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
  notYetAvailable(p);
}

// Indexed by menuChoice: the position of the key in menuLetters.
Command commandFor(int menuChoice) {
  static const Command kCommands[] = {
      badOption,          // 0: not a command letter
      notYetAvailable,    // 1 F: listing by file name
      notYetAvailable,    // 2 V: listing by volume label
      readDirectories,    // 3 R
      notYetAvailable,    // 4 E: erase
      notYetAvailable,    // 5 M: mark/unmark
      notYetAvailable,    // 6 D: enter descriptions
      endOfProgram,       // 7 X
      showKeyboardHelp,   // 8 H
      freeMemoryDisplay,  // 9 service key
      notYetAvailable,    // 10 A: concatenate
      notYetAvailable,    // 11 C: copy descriptions
      conversionCommand,  // 12 T: foreign conversion
  };
  if (menuChoice < 0 || menuChoice > 12) return badOption;
  return kCommands[menuChoice];
}

void showMenu(Program& p) {
  clearScreen(p);
  closeAllFiles(p);
  p.listing.toPrinter = false;
  locate(p, 1, 29);
  writeLine(p, "DIRKEEP FUNCTION MENU");
  newLine(p);
  const std::string indent(20, ' ');
  if (p.frame.conversionEnabled) writeLine(p, indent + "T  KORVIN Conversion");
  for (const char* line :
       {"R  Read directories from diskettes", "F  display/print by Filename",
        "V  display/print by Volume label", "E  Erase filenames/volume labels",
        "M  Mark/unmark filenames/volume labels", "C  Copy description", "D  enter Description",
        "A  concAntinate two DKEEPFIL files", "H  Help - keyboard input", "X  eXit program"})
    writeLine(p, indent + line);
  newLine(p);
  showCursor(p, true);
  writeText(p, std::string(23, ' ') + "Enter letter for function ");
  readKey(p);
  const size_t at = p.frame.menuLetters.find(p.console.lastKey);
  p.frame.menuChoice = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace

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

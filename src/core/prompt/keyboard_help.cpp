#include "prompt/keyboard_help.h"

#include "frame/console.h"

namespace dk {

namespace {

constexpr const char* kIndent = "        ";

void helpLines(Program& p, std::initializer_list<const char*> lines) {
  for (const char* line : lines) writeLine(p, std::string(kIndent) + line);
}

void writeIn(Program& p, uint8_t attribute, std::string_view text) {
  setTextAttr(p, attribute);
  writeText(p, text);
}

void firstPage(Program& p) {
  clearScreen(p);
  helpLines(p, {"Prompts for entry of a single character are displayed as"});
  writeBlanks(p, 35);
  writeIn(p, attr::kCursor, " ");
  writeIn(p, attr::kNormal, " or ");
  writeIn(p, attr::kCursor, "Y");
  setTextAttr(p, attr::kNormal);
  newLine(p);
  newLine(p);
  helpLines(p, {"The character displayed is the default value for the prompt.",
                "Press the Enter key to enter the default value or press",
                "any character or number to select some other value.  You",
                "may key either lower or upper case letters for single", "character prompts."});
  newLine(p);
  helpLines(p, {"Prompts for entry of more than a single character are displayed"});
  writeBlanks(p, 30);
  writeIn(p, attr::kNormal, "as ");
  writeIn(p, attr::kCursor, "V");
  writeIn(p, attr::kField, "OLUMELABEL");
  setTextAttr(p, attr::kNormal);
  newLine(p);
  newLine(p);
  helpLines(p, {"The program converts lower case characters to upper case",
                "characters for filenames, extensions and volume labels.",
                "The Enter key need not be pressed if any entry is made in the",
                "right most position of an underlined field.",
                "The flashing cursor marks the input position. The cursor will",
                "move to the right as characters are changed, added or deleted."});
  pressAnyKey(p);
}

void secondPage(Program& p) {
  clearScreen(p);
  helpLines(p, {"Prompts may be changed or edited by use of the following keys:"});
  newLine(p);
  helpLines(
      p,
      {"Tab (Left & Right Arrows)  Pressing the tab key retains the",
       "      character at the cursor position and moves the cursor", "      one position to the right.",
       "Backspace  (Large Left Arrow)  Moves the cursor one position", "      to the left.",
       "Del + Shift  Press the Del key while holding a shift key then",
       "      press one of the keys 1 thru 9 to enter the number of", "      characters to be deleted.",
       "Ins + Shift  Press the Ins key while holding a shift key then",
       "      key the character to be inserted.",
       "Enter Key  Enters the character or characters displayed by the",
       "      prompt including those to the right of the cursor.",
       "Enter key + Shift  Enters only those characters to the left", "      of the cursor position.",
       "Escape Key  The entry in progress is cancelled and the program",
       "      returns to the start of the function in progress.",
       "End + Shift  Cancels any changes and displays the prompt as it", "      was prior to any changes."});
  newLine(p);
  helpLines(p, {"Copy this screen to the printer for reference (Shift & PrtSc)"});
  pressAnyKey(p);
}

}  // namespace

void showKeyboardHelp(Program& p) {
  firstPage(p);
  secondPage(p);
}

}  // namespace dk

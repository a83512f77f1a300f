#include "frame/console.h"

#include <algorithm>

#include "frame/keyboard.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr int kScrollBottom = 24;  // rows 1-24 scroll; row 25 stays

void scrollUp(ScreenBuffer& s) {
  for (int r = 1; r < kScrollBottom; ++r) s.cells[r - 1] = s.cells[r];
  s.cells[kScrollBottom - 1].fill(Cell{});
}

}  // namespace

void clearScreen(Program& p) {
  auto& s = p.console.screen;
  for (auto& row : s.cells) row.fill(Cell{});
  s.cursorRow = 1;
  s.cursorColumn = 1;
}

void locate(Program& p, int row, int column) {
  p.console.screen.cursorRow = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
  p.console.screen.cursorColumn = column < 1 ? 1 : (column > kScreenCols ? kScreenCols : column);
}

void setTextAttr(Program& p, uint8_t attribute) { p.console.textAttr = attribute; }

void showCursor(Program& p, bool visible) { p.console.screen.cursorVisible = visible; }

// Each ended line is shown at once, so that a command's lines go by as they
// are written (the files of a diskette being catalogued) and not only when the
// program next waits. The terminal sends only the cells that changed.
void newLine(Program& p) {
  auto& s = p.console.screen;
  if (s.cursorRow >= kScrollBottom) {
    scrollUp(s);
    s.cursorRow = kScrollBottom;
  } else {
    ++s.cursorRow;
  }
  s.cursorColumn = 1;
  if (p.platform.presenter != nullptr) p.platform.presenter->present(s);
}

// The cursor column may stand at 81 after a character in column 80: the next
// character then goes to column 1 of the next line.
void writeText(Program& p, std::string_view text) {
  auto& s = p.console.screen;
  for (char c : text) {
    if (s.cursorColumn > kScreenCols) newLine(p);
    s.at(s.cursorRow, s.cursorColumn) = Cell{static_cast<uint8_t>(c), p.console.textAttr};
    ++s.cursorColumn;
  }
}

void writeBlanks(Program& p, int count) {
  if (count > 0) writeText(p, std::string(static_cast<size_t>(count), ' '));
}

void writeLine(Program& p, std::string_view text) {
  writeText(p, text);
  newLine(p);
}

void writeAt(Program& p, int column, std::string_view text) {
  if (p.console.screen.cursorColumn > column) newLine(p);
  writeBlanks(p, column - p.console.screen.cursorColumn);
  writeText(p, text);
}

void putCell(Program& p, int row, int column, uint8_t ch, uint8_t attribute) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenCols) return;
  p.console.screen.at(row, column) = Cell{ch, attribute};
}

void beep(Program& p) { p.platform.presenter->beep(); }

void writeNumber(Program& p, long value) { writeText(p, numberToText(value) + " "); }

void readKey(Program& p) {
  setLockState(p, true, true);
  discardTypedAhead(p);
  beep(p);
  PcKey k = waitKey(p);
  p.console.lastKey = std::string(1, static_cast<char>(k.code));
  int code = k.code;
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  p.console.lastKeyCode = code;
  if (code > 31) writeText(p, std::string(1, static_cast<char>(code)));
  newLine(p);
}

void pressAnyKey(Program& p) {
  newLine(p);
  writeAt(p, 26, "Press any key to continue ");
  readKey(p);
}

void pressKeyForMenu(Program& p) {
  newLine(p);
  writeAt(p, 28, "Press any key for MENU ");
  PcKey k = waitKey(p);
  p.console.lastKey = std::string(1, static_cast<char>(k.code));
  beep(p);
}

void showStatusLine(Program& p) {
  auto& s = p.console.screen;
  const int row = s.cursorRow;
  const int column = s.cursorColumn;
  locate(p, 25, 8);
  setTextAttr(p, attr::kReverse);
  writeText(p, " Press Esc to can");
  writeText(p, "cel or press any key to stop/start scroll/print ");
  setTextAttr(p, attr::kNormal);
  s.cursorRow = row;
  s.cursorColumn = column;
}

void timedPause(Program& p) {
  p.platform.presenter->present(p.console.screen);
  p.platform.clock->pauseTicks(40);
}

void leaveIfInterrupted(Program& p) {
  if (int signal = p.platform.keys->interruptRequested(); signal != 0) throw Interrupted{signal};
}

void goToMainMenu() { throw BackToMenu{}; }

void returnToMenu(Program& p) {
  newLine(p);
  pressKeyForMenu(p);
  goToMainMenu();
}

void noRecordsInFile(Program& p) {
  newLine(p);
  writeAt(p, 22, "No records in file " + p.catalog.catalogFileName);
  pressAnyKey(p);
  goToMainMenu();
}

void raiseError(int code, int place, const Status& cause) { throw ProgramError{code, place, cause}; }

void reportScanError(Program& p, const Status& cause) {
  // A cause that names nothing leaves the title naming the drive and its image.
  if (!cause.isOk() && !cause.message().empty() && p.platform.presenter != nullptr)
    p.platform.presenter->setTitle("DIRKEEP - DISK I/O ERROR: " + printableText(cause.toString()));
  setTextAttr(p, attr::kNormal);
  newLine(p);
  writeAt(p, 19, "DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED");
  pressAnyKey(p);
}

void reportProgramError(Program& p, const ProgramError& error) {
  setTextAttr(p, attr::kNormal);
  closeAllFiles(p);
  newLine(p);
  writeAt(p, 31, "ERROR ");
  writeNumber(p, error.code);
  writeText(p, " AT LINE ");
  writeNumber(p, error.place);
  newLine(p);
  if (!error.cause.isOk()) {
    const std::string cause = printableText(error.cause.toString());
    if (p.platform.presenter != nullptr)
      p.platform.presenter->setTitle("DIRKEEP - ERROR " + std::to_string(error.code) + " AT LINE " +
                                     std::to_string(error.place) + ": " + cause);
    showBottomLine(p, " " + cause + " ");
  }
  pressAnyKey(p);
}

void showBottomLine(Program& p, std::string_view text) {
  text = text.substr(0, std::min<size_t>(text.size(), kScreenCols));
  const int from = (kScreenCols - static_cast<int>(text.size())) / 2 + 1;
  for (int column = 1; column <= kScreenCols; ++column) {
    const int at = column - from;
    const bool inText = at >= 0 && at < static_cast<int>(text.size());
    putCell(p, kScreenRows, column, inText ? static_cast<uint8_t>(text[static_cast<size_t>(at)]) : ' ',
            inText ? attr::kReverse : attr::kNormal);
  }
}

std::string printableText(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = '?';
  return text;
}

}  // namespace dk

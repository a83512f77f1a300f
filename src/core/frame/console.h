#pragma once
// Console services shared by every command: writing on the 80x25 screen (rows
// 1-24 scroll, row 25 stays), the key stops, the status line, the timed pause
// and the common screens that lead back to the main menu.
#include <string>
#include <string_view>

#include "frame/control.h"
#include "frame/program.h"

namespace dk {

// --- The screen ------------------------------------------------------------
void clearScreen(Program& p);                  // blank screen, cursor at row 1, column 1
void locate(Program& p, int row, int column);  // 1-based
void setTextAttr(Program& p, uint8_t attribute);
void showCursor(Program& p, bool visible);
// Writes bytes at the cursor in the current attribute; past column 80 the text
// goes on at column 1 of the next line.
void writeText(Program& p, std::string_view text);
void writeBlanks(Program& p, int count);
// Ends the line: column 1 of the next row; on row 24 (or 25) rows 1-24 scroll up.
void newLine(Program& p);
// Writes a line of text and ends it.
void writeLine(Program& p, std::string_view text);
// Writes `text` from `column` of the current line (a new line first when the
// cursor is already past that column).
void writeAt(Program& p, int column, std::string_view text);
// Writes one cell at (row, column) without moving the cursor.
void putCell(Program& p, int row, int column, uint8_t ch, uint8_t attribute);
void beep(Program& p);

// --- Numbers ----------------------------------------------------------------
// Writes a number as the screen shows numbers: " 345 " (numberToText and one blank).
void writeNumber(Program& p, long value);

// --- Keys and stops -----------------------------------------------------------
// An empty line, "Press any key to continue " from column 26, then readKey.
void pressAnyKey(Program& p);
// Caps Lock and Num Lock on, typed-ahead keys dropped, beep, one key; the key
// is echoed in upper case (codes above 31) and the line ends.
void readKey(Program& p);
// An empty line, "Press any key for MENU " from column 28, one key (typed-ahead
// keys count), beep.
void pressKeyForMenu(Program& p);
// The reverse-video status line on row 25; the cursor and the attribute are kept.
void showStatusLine(Program& p);
// A silent pause of 40 ticks, about 2.2 seconds; typed keys stay typed ahead.
void timedPause(Program& p);
// A safe point for long work that waits for no key (between two records, never
// inside a write): throws Interrupted when the process has been asked to end.
// Key waits, polls and pauses are such points already.
void leaveIfInterrupted(Program& p);

// --- Ways back to the main menu (they never return) ---------------------------
[[noreturn]] void returnToMenu(Program& p);
[[noreturn]] void noRecordsInFile(Program& p);
[[noreturn]] void goToMainMenu();

// --- Errors ---------------------------------------------------------------------
// Raises an error for the common error handler; `cause` is the failure behind
// it, where there is one (its file and the system's reason).
[[noreturn]] void raiseError(int code, int place, const Status& cause = Status::ok());
// The common error handler's screen for an error in the directory scan: the
// disk message and a key press. The read-directories command then asks for the
// next diskette; open files stay open. The cause, when there is one that
// names the image, goes to the terminal title: "DIRKEEP - DISK I/O ERROR: "
// and the cause (the image and the system's reason).
void reportScanError(Program& p, const Status& cause = Status::ok());
// The common error handler's screen for any other error: files closed, "ERROR "
// with the code and place, a key press. The caller then goes to the main menu.
// The cause, when the error has one, is shown outside that screen: in the
// terminal title ("DIRKEEP - ERROR 61 AT LINE 1030: " and the cause) and on
// row 25 in reverse video while the key is awaited.
void reportProgramError(Program& p, const ProgramError& error);

// --- Notes outside the screens ------------------------------------------------
// Row 25 in reverse video with `text` centred (cut to 80 columns), or blank
// for ""; the cursor and the text attribute stay.
void showBottomLine(Program& p, std::string_view text);
// `text` as a note may show it: every byte that is not printable ASCII (a
// host path may hold anything) becomes '?'.
std::string printableText(std::string text);

// Closes every open file and device (the catalog handle included). While the
// index is sorted, notes how the open catalog's file looked as it was let go
// (SortState::catalogAsLeft, through CatalogState::openFileStamp).
void closeAllFiles(Program& p);

}  // namespace dk

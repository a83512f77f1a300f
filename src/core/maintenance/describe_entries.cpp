#include "maintenance/describe_entries.h"

#include <algorithm>
#include <string>

#include "catalog/catalog_file.h"
#include "catalog_dialogue/catalog_dialogue.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "frame/keyboard.h"
#include "listing/entry_line.h"
#include "listing/program_listing.h"
#include "maintenance/entry_search.h"
#include "maintenance/held_values.h"
#include "prompt/prompt_field.h"
#include "sort/sort_index.h"

namespace dk {

namespace {

constexpr uint8_t kEsc = 27;
constexpr int kPrevLabel = 11;
constexpr int kNextLabel = 12;
// Where a function key's label shows while a prompt is being answered: row
// 25, left of the held-values line.
constexpr int kPromptLabelWidth = 13;

// Shows a function key's label on row 25 (blanks clear it), the cursor unmoved.
void showPromptLabel(Program& p, const std::string& text) {
  const std::string shown = fitLeft(text, kPromptLabelWidth);
  for (int i = 0; i < kPromptLabelWidth; ++i)
    putCell(p, kScreenRows, i + 1, static_cast<uint8_t>(shown[static_cast<size_t>(i)]), attr::kNormal);
}

struct DescribeSession {
  bool fileNameOrder = false;
  std::string searchSubject;  // "Filename" or "Volume Label"
  CatalogRecord recordInHand;
  int currentPosition = 2;
  HeldValues held;
  int pendingKey = 0;
  bool waiting = false;  // the waiting loop is reading keys
};

// Disarms the function keys and puts back normal video however the command ends.
struct ArmedFunctionKeys {
  Program& p;
  ArmedFunctionKeys(Program& program, DescribeSession& s) : p(program) {
    p.console.functionKeyHandler = [&s](Program& q, int key) {
      const std::string& label = q.frame.functionKeyLabels[static_cast<size_t>(key)];
      if (s.waiting) {
        writeLine(q, label);
        newLine(q);
      } else {
        showPromptLabel(q, label);
      }
      s.pendingKey = key;
      runFunctionKeyAction(key, s.recordInHand, s.held);
    };
  }
  ~ArmedFunctionKeys() {
    p.console.functionKeyHandler = nullptr;
    setTextAttr(p, attr::kNormal);
  }
  ArmedFunctionKeys(const ArmedFunctionKeys&) = delete;
  ArmedFunctionKeys& operator=(const ArmedFunctionKeys&) = delete;
};

const std::string& label(const Program& p, int n) {
  return p.frame.functionKeyLabels[static_cast<size_t>(n)];
}

CatalogRecord recordAtPosition(Program& p, int position) {
  return readCatalogRecord(p, p.sort.sortIndex[static_cast<size_t>(position)]);
}

// Row 25: the held values in reverse video; the cursor stays where it was.
void drawHeldValues(Program& p, const DescribeSession& s) {
  const int row = p.console.screen.cursorRow;
  const int column = p.console.screen.cursorColumn;
  locate(p, kScreenRows, 29);
  setTextAttr(p, attr::kReverse);
  writeText(p, heldValuesLine(s.held));
  setTextAttr(p, attr::kNormal);
  p.console.screen.cursorRow = row;
  p.console.screen.cursorColumn = column;
}

void showFunctionKeyScreen(Program& p, const DescribeSession& s) {
  clearScreen(p);
  writeBlanks(p, 28);
  writeLine(p, "Function Key Assignment");
  // Two rows of exactly 80 characters each: the text after them starts a row.
  std::string row = label(p, kPrevLabel);
  for (int n : {1, 3, 5, 7, 9}) row += label(p, n) + "  ";
  writeText(p, row + " ");
  row = label(p, kNextLabel);
  for (int n : {2, 4, 6, 8, 10}) row += label(p, n) + "  ";
  writeText(p, row);
  writeLine(p, "* Enter Data" + std::string(19, ' ') + "Press Esc for Menu");
  newLine(p);
  drawHeldValues(p, s);
  writeBlanks(p, 15);
  writeText(p, "Enter " + s.searchSubject + " to find - Esc to stop");
}

// Moves to currentPosition (kept within the entries) and reads the record there.
void moveToCurrentPosition(Program& p, DescribeSession& s) {
  s.currentPosition = std::clamp(s.currentPosition, 2, catalogCounts(p).totalCount + 1);
  s.recordInHand.blank();
  s.recordInHand = recordAtPosition(p, s.currentPosition);
}

void showRecordInHand(Program& p, const DescribeSession& s) { printEntryLine(p, s.recordInHand); }

// Writes the record in hand back at its record number, durably. Only an entry
// the header counts, and the file holds, is ever written. A write that fails
// leaves the record as it was and raises the error; a sync that fails after
// it is a warning over a change that is in the catalog.
void writeRecordInHand(Program& p, const DescribeSession& s) {
  const int n = p.sort.sortIndex[static_cast<size_t>(s.currentPosition)];
  const int lastEntry = std::min(catalogCounts(p).totalCount + 1,
                                 currentCatalog(p, place::kDescribeEntries).wholeRecordCount());
  if (n < 2 || n > lastEntry) raiseError(errcode::kBadRecordNumber, place::kDescribeEntries);
  InPlaceChanges change(p);
  change.write(n, s.recordInHand);
  showWarning(p, change.sync());
}

// The search prompt and the search. False when the key was not found (the
// message has been shown); Esc leaves the command.
bool searchForEntry(Program& p, DescribeSession& s) {
  const Field keyField = s.fileNameOrder ? field::fileName : field::volumeLabel;
  p.prompt.promptValue = s.recordInHand.text(keyField);
  p.prompt.promptLength = keyField.width;
  promptField(p);
  if (p.prompt.promptEscaped) goToMainMenu();
  newLine(p);
  const std::string key = fitLeft(upcaseEntry(p.prompt.promptValue), static_cast<size_t>(keyField.width));
  EntrySearch found = searchEntries([&](int position) { return recordAtPosition(p, position); },
                                    catalogCounts(p).totalCount, key, keyField);
  s.recordInHand = found.lastRead;
  if (found.found) {
    s.currentPosition = found.position;
    return true;
  }
  writeBlanks(p, 8);
  writeLine(p, s.searchSubject + " not found - Press Enter for next " + s.searchSubject);
  readKey(p);
  newLine(p);
  return false;
}

// The four data-entry prompts. False when Esc abandoned the entry (nothing written).
bool enterData(Program& p, DescribeSession& s) {
  struct Prompt {
    const char* text;
    int blanks;
    Field field;
    std::string HeldValues::*held;
  };
  static const Prompt kPrompts[] = {
      {"Enter Category Code", 23, field::categoryCode, &HeldValues::heldCategory},
      {"Enter Description", 25, field::description, &HeldValues::heldDescription},
      {"Enter Part of", 29, field::partOf, &HeldValues::heldPartOf},
      {"Enter Origin ", 29, field::origin, &HeldValues::heldOrigin},
  };
  bool firstPrompt = true;
  for (const Prompt& prompt : kPrompts) {
    if (!firstPrompt) newLine(p);
    firstPrompt = false;
    writeBlanks(p, prompt.blanks);
    writeText(p, prompt.text);
    p.prompt.promptValue = s.recordInHand.text(prompt.field);
    p.prompt.promptLength = prompt.field.width;
    promptField(p);
    if (p.prompt.promptValue == "=")
      s.recordInHand.setLeft(prompt.field, s.held.*prompt.held);
    else if (p.prompt.promptEscaped)
      return false;
    else
      s.recordInHand.setLeft(prompt.field, p.prompt.promptValue);
  }
  newLine(p);
  writeRecordInHand(p, s);
  return true;
}

// The waiting loop and what follows from it, until Esc (back to the
// function-key screen) or an abandoned data entry.
void waitForKeys(Program& p, DescribeSession& s) {
  for (;;) {
    newLine(p);
    s.pendingKey = 0;
    showPromptLabel(p, "");  // a label shown during a prompt has had its time
    writeBlanks(p, 22);
    writeText(p, "Press a Function Key or Esc ");
    for (;;) {
      if (s.pendingKey % 2 == 1) {
        drawHeldValues(p, s);
        break;
      }
      if (s.pendingKey != 0) {
        newLine(p);
        writeRecordInHand(p, s);
        showRecordInHand(p, s);
        break;
      }
      s.waiting = true;
      std::optional<PcKey> k = waitKeyOrHandledFunctionKey(p);
      s.waiting = false;
      if (!k || k->extended()) continue;
      if (k->code == kEsc) return;
      if (k->code == '-' || k->code == '+') {
        const bool back = k->code == '-';
        s.currentPosition += back ? -1 : 1;
        writeLine(p, label(p, back ? kPrevLabel : kNextLabel));
        newLine(p);
        moveToCurrentPosition(p, s);
        showRecordInHand(p, s);
        break;
      }
      if (k->code == '*') {
        writeLine(p, "* Enter");
        newLine(p);
        if (!enterData(p, s)) return;
        showRecordInHand(p, s);
        break;
      }
    }
  }
}

}  // namespace

void describeEntries(Program& p) {
  selectCatalog(p, CatalogUse::MustExist, CatalogAccess::Write);
  if (catalogCounts(p).totalCount <= 0) noRecordsInFile(p);

  DescribeSession s;
  newLine(p);
  writeBlanks(p, 21);
  writeText(p, "Filename or Volume Label sequence? f/V");
  p.prompt.promptValue = "V";
  promptChar(p);  // Esc does not cancel: the letter shown is the answer
  const std::string answer = p.prompt.promptValue;
  s.fileNameOrder = answer == "F";
  s.searchSubject = s.fileNameOrder ? "Filename" : "Volume Label";
  const SortOrder chosen = s.fileNameOrder ? SortOrder::FilenameOrder : SortOrder::VolumeLabelOrder;
  const bool indexFits = ((answer == "F" && p.sort.sortOrder == SortOrder::FilenameOrder) ||
                          (answer == "V" && p.sort.sortOrder == SortOrder::VolumeLabelOrder)) &&
                         sortIndexStillFitsCatalog(p);
  if (!indexFits) {
    p.sort.sortOrder = chosen;
    newLine(p);
    ensureSortOrder(p);
  }

  ArmedFunctionKeys armed(p, s);
  s.recordInHand.blank();
  for (;;) {
    showFunctionKeyScreen(p, s);
    if (!searchForEntry(p, s)) continue;
    moveToCurrentPosition(p, s);
    showRecordInHand(p, s);
    waitForKeys(p, s);
  }
}

}  // namespace dk

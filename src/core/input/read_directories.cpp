#include "input/read_directories.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog_dialogue/catalog_dialogue.h"
#include "deep_index/catalog_index.h"
#include "diskette/diskette_drives.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "input/already_catalogued.h"
#include "input/directory_scan.h"
#include "input/diskette_listing.h"
#include "input/diskette_rows.h"
#include "input/volume_label_writer.h"
#include "prompt/prompt_field.h"

namespace dk {

namespace {

[[noreturn]] void endCommand(Program& p) {
  closeAllFiles(p);
  goToMainMenu();
}

[[noreturn]] void limitReached(Program& p) {
  writeBlanks(p, 20);
  writeLine(p, "YOU MAY EXCEED 9,999 VOLUME LABELS AND FILE NAMES IF");
  writeBlanks(p, 20);
  writeLine(p, "ANOTHER DISKETTE DIRECTORY IS READ - READ TERMINATED");
  pressAnyKey(p);
  endCommand(p);
}

void askReadDrive(Program& p) {
  for (;;) {
    newLine(p);
    writeBlanks(p, 21);
    writeText(p, "Read directories from drive A or B? ");
    p.prompt.promptValue = "A";
    promptChar(p);
    const std::string& answer = p.prompt.promptValue;
    if (answer != "A" && answer != "B") continue;
    if (answer == p.frame.catalogDrive) {
      newLine(p);
      writeBlanks(p, 25);
      writeLine(p, "Drive " + p.frame.catalogDrive + " in use for DKEEPFIL.***");
      continue;
    }
    p.input.readDrive = answer;
    return;
  }
}

// A catalog whose header does not describe its records is refused before
// anything is asked or written: appending to it could overwrite entries it
// still holds.
void checkCatalogCanGrow(Program& p) {
  Status s = currentCatalog(p, place::kReadDirectories).checkAppendable();
  if (s.isOk()) return;
  if (s.code() != Status::Code::CountsDisagree) raiseOnFailure(s, place::kCatalogRead);
  newLine(p);
  writeBlanks(p, 15);
  writeLine(p, "Counts in " + catalogDosName(p.catalog.catalogExt) + " do not agree - catalog not extended");
  beep(p);
  pressAnyKey(p);
  endCommand(p);
}

// Row 25 at the diskette prompt: its line in reverse video from column 15,
// or `note` centred in its place. The cursor stays where it is.
void showPromptRow(Program& p, const std::string& note) {
  if (!note.empty()) {
    showBottomLine(p, " " + note + " ");
    return;
  }
  showBottomLine(p, "");
  const std::string line = "Ready diskette in drive " + p.input.readDrive + " before pressing Enter key ";
  for (size_t i = 0; i < line.size(); ++i)
    putCell(p, 25, 15 + static_cast<int>(i), static_cast<uint8_t>(line[i]), attr::kReverse);
}

// The counts, the label last read and the diskette prompt; `note`, when
// there is one, on row 25 until a diskette is read. True for Enter.
bool askForDiskette(Program& p, const std::string& note) {
  clearScreen(p);
  const HeaderCounts& counts = catalogCounts(p);
  if (counts.totalCount >= kRefuseDisketteAtTotal) limitReached(p);
  writeNumber(p, counts.labelCount);
  writeNumber(p, counts.filenameCount);
  writeNumber(p, counts.totalCount);
  writeText(p, p.input.currentLabel);
  newLine(p);
  showPromptRow(p, note);
  locate(p, 8, 21);
  showCursor(p, false);
  writeLine(p, "If no more diskettes to read, press Escape key");
  writeBlanks(p, 19);
  writeText(p, "else put a diskette in Drive " + p.input.readDrive + " and press Enter key ");
  beep(p);
  readKey(p);
  if (p.console.lastKeyCode == 27) endCommand(p);
  if (p.console.lastKeyCode != 13) return false;
  if (!note.empty()) showPromptRow(p, "");  // the diskette now read is another
  return true;
}

// Reads the diskette's root directory into `scan`. False when the scan met a
// disk error (already reported).
bool scanDiskette(Program& p, DirectoryScan& scan) {
  std::string scanSpec = p.input.readDrive + ":*.*" + '\0';
  scanSpec.resize(40, ' ');
  try {
    scan = scanDirectory(p, scanSpec);
  } catch (const ProgramError& e) {
    if (e.place != place::kDirectoryScan) throw;
    reportScanError(p, e.cause);
    return false;
  }
  return true;
}

// The label the user types, capitals and digits only (may be empty).
std::string enterLabel(Program& p) {
  for (;;) {
    newLine(p);
    writeBlanks(p, 20);
    writeText(p, "Enter Volume Label for diskette");
    p.prompt.promptValue.clear();
    p.prompt.promptLength = 11;
    promptField(p);
    const std::string& entry = p.prompt.promptValue;
    if (entry.empty() || entry.size() > 11) continue;
    return filterTypedLabel(entry);
  }
}

// Shows the diskette's label and lets the user change it, or asks for one
// when it has none, and may write it onto the diskette. False when the label
// could not be written: the diskette is then not catalogued.
bool settleLabel(Program& p, const DirectoryScan& scan) {
  bool labelChanged = false;
  std::string newLabel;
  bool hasLabel = diskLabelFound(scan.diskLabel);
  if (hasLabel) {
    newLabel = scan.diskLabel;
    if (!p.input.labelBypass) {
      newLine(p);
      writeBlanks(p, 28);
      writeLine(p, "Volume Label is " + newLabel);
      newLine(p);
      writeBlanks(p, 18);
      writeText(p, "Do you want to change this label? y/N (B bypass)");
      p.prompt.promptValue = "N";
      promptChar(p);
      if (p.prompt.promptValue == "B") {
        p.input.labelBypass = true;
      } else if (p.prompt.promptValue == "Y") {
        labelChanged = true;
        newLabel = enterLabel(p);
      }
    }
  } else {
    clearScreen(p);
    locate(p, 10, 28);
    showCursor(p, true);
    writeLine(p, "No Volume Label on diskette");
    beep(p);
    labelChanged = true;
    newLabel = enterLabel(p);
  }
  p.input.currentLabel = fitLeft(newLabel, 11);
  newLine(p);
  if (scan.listing.rootFull || !labelChanged) return true;

  writeBlanks(p, 18);
  writeText(p, "Do you want to write this label to diskette? y/N ");
  p.prompt.promptValue = "N";
  promptChar(p);
  if (p.prompt.promptValue != "Y") return true;
  if (writeVolumeLabel(p, p.input.readDrive[0], p.input.currentLabel)) return true;
  newLine(p);
  writeBlanks(p, 15);
  writeLine(p, "VOL LABEL WRITE ERROR - INVALID CHAR IN LABEL?");
  pressAnyKey(p);
  return false;
}

// The diskette's records: a line on the screen for each file as it goes
// into the catalog, then its volume-label record, the end record and the
// header. The records reach the disk before the header that counts them.
// Returns the note for the next prompt when the catalog held the diskette
// already (it is appended all the same), else "".
std::string catalogueDiskette(Program& p, const DirectoryScan& scan) {
  const DisketteListing& listing = scan.listing;
  newLine(p);
  const std::string& label = p.input.currentLabel;
  DisketteRows rows = disketteRows(scan.disk, listing, label);
  const std::vector<CatalogRecord>& records = rows.records;
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& entry = listing.entries[i];
    writeBlanks(p, 15);
    for (const std::string& part : {fitLeft(entry.name, 12), records[i].text(field::sizeText),
                                    displayDate(entry.date), displayTime(entry.time)}) {
      writeText(p, part);
      writeText(p, " ");
    }
    writeText(p, label);
    writeNumber(p, static_cast<int>(i) + 1);
    newLine(p);
  }
  Catalog& catalog = currentCatalog(p, place::kCatalogWrite);
  std::string note = alreadyCataloguedNote(catalog, records, label);
  // Its whole tree goes into the deep index first. An index that cannot be
  // written is told once the diskette is catalogued, which it is all the same.
  Status indexed;
  if (p.platform.files != nullptr) {
    indexed = addTreesBeforeAppend(catalog, *p.platform.files, records, {std::move(rows.tree)});
  }
  Status s = catalog.appendEntries(records);
  if (!s.isOk()) {
    // The diskette was not catalogued: it stays in the drive for the next read.
    if (p.platform.diskettes != nullptr) p.platform.diskettes->keepCurrent(p.input.readDrive[0]);
    raiseOnFailure(s, place::kCatalogWrite);
  }
  p.input.nextRecord = catalog.counts().totalCount + 2;
  newLine(p);
  showWarning(p, s);
  if (!indexed.isOk()) {
    if (p.platform.presenter != nullptr) p.platform.presenter->setTitle("DIRKEEP - " + indexed.toString());
    showWarning(
        p, Status::okWithWarning(catalog.dosName() + ".index.sqlite not written (" +
                                 std::string(fileErrorText(indexed.fileError())) + "): root entries only"));
  } else {
    showWarning(p, indexed);
  }
  return note;
}

}  // namespace

void readDirectories(Program& p) {
  clearScreen(p);
  selectCatalog(p, CatalogUse::CreateIfMissing);
  // A new catalog is written whole at once, with zero counts and its end
  // record: left before any diskette, it stays as a catalog of no entries.
  raiseOnFailure(currentCatalog(p, place::kCatalogWrite).writeEmptyCatalog(), place::kCatalogWrite);
  p.sort.sortOrder = SortOrder::NotSorted;
  showCursor(p, true);
  askReadDrive(p);
  checkCatalogCanGrow(p);
  p.input.nextRecord = catalogCounts(p).totalCount + 2;

  DirectoryScan scan;
  std::string note;  // of the diskette read last, until the next is read
  for (;;) {
    if (!askForDiskette(p, note)) continue;
    note.clear();
    if (!scanDiskette(p, scan)) continue;
    const int entryCount = static_cast<int>(scan.listing.entries.size());
    if (entryCount == 0) {
      clearScreen(p);
      locate(p, 10, 28);
      writeLine(p, "No files on this diskette - bypassed");
      pressAnyKey(p);
      continue;
    }
    if (catalogCounts(p).totalCount + entryCount + 1 > kMaxTotalCount) {
      clearScreen(p);
      limitReached(p);
    }
    if (!settleLabel(p, scan)) continue;
    note = catalogueDiskette(p, scan);
  }
}

}  // namespace dk

#include "catalog_dialogue/catalog_dialogue.h"

#include "catalog/catalog_file.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "platform/dos_files.h"
#include "prompt/prompt_field.h"
#include "text/text.h"

namespace dk {

namespace {

char driveLetter(const std::string& drive) { return drive.empty() ? '?' : drive[0]; }

// Shown instead of creating a file whose name DOS would refuse.
void refuseExtension(Program& p, const std::string& entry) {
  locate(p, 12, 18);
  writeText(p, "DKEEPFIL." + entry + " is not a valid file name");
  newLine(p);
  beep(p);
  pressAnyKey(p);
}

// The catalog could not be opened for reading. Returns when the user asks to
// try again (R) or picks another drive (A-F); any other answer goes to the menu.
void missingCatalogDialogue(Program& p) {
  clearScreen(p);
  locate(p, 12, 27);
  writeText(p, "NO " + p.catalog.catalogFileName + " ON DRIVE");
  newLine(p);
  beep(p);
  closeAllFiles(p);
  newLine(p);
  writeBlanks(p, 18);
  writeLine(p, "Put correct diskette in drive and press R key or");
  writeBlanks(p, 30);
  writeText(p, "select another drive");
  // assign, not = "D": g++ 12 warns of an overlap (-Wrestrict) that cannot be, once this is inlined.
  p.prompt.promptValue.assign(1, 'D');
  promptChar(p);  // Esc is not tested: the letter the field shows is the answer
  const std::string& answer = p.prompt.promptValue;
  if (answer == "R") return;
  if (answer.size() == 1 && DriveMap::validLetter(answer[0])) {
    p.frame.catalogDrive = answer;
    return;
  }
  goToMainMenu();
}

}  // namespace

std::string askCatalogExtension(Program& p) {
  writeText(p, "Enter file extension for DKEEPFIL.***");
  p.prompt.promptValue = trimRight(p.catalog.catalogExt);
  p.prompt.promptLength = 3;
  promptField(p);
  if (p.prompt.promptEscaped) goToMainMenu();
  if (p.prompt.promptValue.empty() || p.prompt.promptValue.size() > 3) return "";
  return upcaseEntry(p.prompt.promptValue);
}

void selectCatalog(Program& p, CatalogUse use, CatalogAccess access) {
  for (;;) {
    clearScreen(p);
    locate(p, 12, 18);
    const std::string entry = askCatalogExtension(p);
    if (entry.empty()) continue;

    std::string ext = fitLeft(entry, 4);
    bool validName = isValidDosExtension(entry);
    clearScreen(p);
    if (use == CatalogUse::CreateIfMissing && !validName) {
      // A refused extension never becomes the default: the last accepted one stays.
      refuseExtension(p, entry);
      continue;
    }
    const std::string lastExt = p.catalog.catalogExt;
    p.catalog.catalogExt = ext;
    p.catalog.catalogFileName = catalogFileNameFor(p.frame.catalogDrive, ext);
    if (ext != lastExt)
      p.sort.sortOrder = SortOrder::NotSorted;  // the last catalog's index no longer applies
    if (use == CatalogUse::MustExist) {
      const bool found = validName && dosFiles(p, place::kCatalogOpen)
                                          .testExists(driveLetter(p.frame.catalogDrive), catalogDosName(ext))
                                          .isOk();
      if (!found) {
        if (!validName) p.catalog.catalogExt = lastExt;
        missingCatalogDialogue(p);
        continue;
      }
    }

    openCatalogFile(p, use == CatalogUse::CreateIfMissing ? CatalogAccess::Write : access);
    writeBlanks(p, 18);
    writeText(p, "Volume Labels");
    const HeaderCounts& counts = catalogCounts(p);
    writeNumber(p, counts.labelCount);
    writeText(p, " Filenames");
    writeNumber(p, counts.filenameCount);
    writeText(p, " Total");
    writeNumber(p, counts.totalCount);
    newLine(p);
    timedPause(p);
    return;
  }
}

}  // namespace dk

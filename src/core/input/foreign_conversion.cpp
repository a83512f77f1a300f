#include "input/foreign_conversion.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/catalog_record.h"
#include "catalog_dialogue/catalog_dialogue.h"
#include "deep_index/catalog_index.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "input/dta_catalog.h"
#include "maintenance/index_notice.h"
#include "platform/dos_files.h"
#include "platform/drive_map.h"
#include "prompt/prompt_field.h"

namespace dk {

namespace {

// Asks for the .DTA file until one can be read, and returns its
// bytes. A missing, unreadable or refused file is reported and asked again.
std::string chooseForeignFile(Program& p) {
  for (;;) {
    clearScreen(p);
    writeBlanks(p, 18);
    writeText(p, "Enter DR:FILENAME for DTA file");
    p.prompt.promptValue.clear();
    p.prompt.promptLength = 10;
    promptField(p);
    if (p.prompt.promptEscaped) goToMainMenu();
    if (p.prompt.promptValue.size() < 3 || p.prompt.promptValue.size() > 10) continue;
    const std::string entry = upcaseEntry(p.prompt.promptValue);
    // As it is shown: the entry blank-filled to 10 characters, then ".DTA".
    const std::string dtaFileName = fitLeft(entry, 10) + ".DTA";

    const char defaultDrive = p.frame.catalogDrive.empty() ? 'A' : p.frame.catalogDrive[0];
    const DtaFileName name = dtaFileNameFor(entry, defaultDrive);
    std::string bytes;
    if (name.valid && dosFiles(p, place::kConversion).readWholeFile(name.drive, name.dosName, bytes).isOk())
      return bytes;
    newLine(p);
    writeBlanks(p, 27);
    writeLine(p, "NO " + dtaFileName + " ON DRIVE");
    beep(p);
    closeAllFiles(p);
    pressAnyKey(p);
  }
}

// Asks for the catalog's extension, stored in catalogExt. An extension DOS
// would refuse is reported and asked again; it never becomes the default.
void chooseCatalogExtension(Program& p) {
  for (;;) {
    newLine(p);
    writeBlanks(p, 18);
    const std::string entry = askCatalogExtension(p);
    if (entry.empty()) continue;
    if (!isValidDosExtension(entry)) {
      writeBlanks(p, 18);
      writeLine(p, "DKEEPFIL." + entry + " is not a valid file name");
      beep(p);
      continue;
    }
    const std::string ext = fitLeft(entry, 4);
    if (ext != p.catalog.catalogExt) p.catalog.catalogExt = ext;
    return;
  }
}

// A record as the screen shows it: its 86 characters, then the line end its
// closing carriage return stands for.
void showRecord(Program& p, const CatalogRecord& r) {
  writeText(p, r.view(field::recordText).substr(0, kRecordLength - 1));
  newLine(p);
}

void showNotes(Program& p, const DtaCatalog& c) {
  if (c.linesCut > 0) {
    writeBlanks(p, 20);
    writeText(p, "LINES LONGER THAN 255 CHARACTERS WERE CUT:");
    writeNumber(p, c.linesCut);
    newLine(p);
  }
  if (c.stoppedAtLine > 0) {
    writeBlanks(p, 20);
    writeLine(p, "A CATALOG HOLDS NO MORE THAN 9,998 VOLUME LABELS AND");
    writeBlanks(p, 20);
    writeText(p, "FILE NAMES - CONVERSION STOPPED AT LINE");
    writeNumber(p, c.stoppedAtLine);
    newLine(p);
    beep(p);
  }
}

}  // namespace

DtaFileName dtaFileNameFor(std::string_view entry, char defaultDrive) {
  DtaFileName out;
  out.drive = defaultDrive;
  if (entry.size() >= 2 && entry[1] == ':') {
    out.drive = entry[0];
    entry.remove_prefix(2);
  }
  if (!DriveMap::validLetter(out.drive)) return out;
  const size_t dot = entry.find('.');
  if (dot == std::string_view::npos) {
    out.dosName = std::string(entry) + ".DTA";
  } else {
    // The entry's own extension, trailing blanks not counting; "CAT." has none.
    const std::string ext = trimRight(entry.substr(dot + 1));
    out.dosName = std::string(entry.substr(0, dot)) + (ext.empty() ? "" : "." + ext);
  }
  out.valid = isValidDosName(out.dosName);
  return out;
}

void foreignConversion(Program& p) {
  const std::string bytes = chooseForeignFile(p);
  chooseCatalogExtension(p);
  // The catalog with this extension is about to be rewritten.
  p.sort.sortOrder = SortOrder::NotSorted;
  openCatalogFile(p, CatalogAccess::Write);

  const DtaCatalog converted = convertDta(bytes);
  for (size_t n = 1; n < converted.records.size(); ++n) showRecord(p, converted.records[n]);
  Catalog& catalog = currentCatalog(p, place::kConversionWrite);
  // None of the old diskettes stays: no tree of the index beside the catalog
  // may pair with a converted one (which has root entries only).
  std::optional<IndexRewrite> index;
  if (p.platform.files != nullptr) {
    std::vector<DisketteKey> now;
    raiseOnFailure(catalogKeys(catalog, now), place::kCatalogRead);
    index.emplace(*p.platform.files, catalog.drive(), catalog.dosName(), now);
    std::vector<RewrittenDiskette> pairing;
    const std::span<const CatalogRecord> records(converted.records);
    for (const DisketteKey& k : disketteKeys(records.subspan(std::min<size_t>(1, records.size()))))
      pairing.push_back({k, std::nullopt, std::nullopt});
    index->before(pairing, false);
  }
  const Status replaced = catalog.replaceAll(converted.records);
  raiseOnFailure(replaced, place::kConversionWrite);
  if (index) index->after();
  if (!converted.lastDiskName.empty()) p.input.currentLabel = fitLeft(converted.lastDiskName, 11);
  showRecord(p, converted.records.front());
  showNotes(p, converted);
  closeAllFiles(p);
  showWarning(p, replaced);
  if (index) showIndexOutcome(p, *index);
  returnToMenu(p);
}

}  // namespace dk

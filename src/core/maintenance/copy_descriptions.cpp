#include "maintenance/copy_descriptions.h"

#include <algorithm>
#include <string>

#include "catalog/catalog_file.h"
#include "catalog_dialogue/catalog_dialogue.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "sort/sort_index.h"

namespace dk {

namespace {

const std::string kBlankAnnotation(static_cast<size_t>(field::annotation.width), ' ');

// One pass over the sort positions from `first` to `last` (either way).
void copyPass(Program& p, InPlaceChanges& changes, int first, int last, int lastEntry) {
  const int step = first <= last ? 1 : -1;
  bool firstRecordSeen = false;
  std::string rememberedIdentity, rememberedAnnotation;
  for (int position = first; position != last + step; position += step) {
    const int n = p.sort.sortIndex[static_cast<size_t>(position)];
    if (n < 2 || n > lastEntry) continue;  // not an entry the header counts
    CatalogRecord record = readCatalogRecord(p, n);
    if (!firstRecordSeen) {
      firstRecordSeen = true;
    } else if (record.view(field::fileIdentity) == rememberedIdentity &&
               record.view(field::annotation) == kBlankAnnotation) {
      record.setLeft(field::annotation, rememberedAnnotation);
      changes.write(n, record);
      writeLine(p, record.view(field::recordText));
      continue;
    }
    rememberedIdentity = record.text(field::fileIdentity);
    rememberedAnnotation = record.text(field::annotation);
  }
}

}  // namespace

void copyDescriptions(Program& p) {
  selectCatalog(p, CatalogUse::MustExist, CatalogAccess::Write);
  if (catalogCounts(p).totalCount <= 0) noRecordsInFile(p);
  clearScreen(p);
  ensureSortOrder(p);
  newLine(p);
  writeBlanks(p, 33);
  writeLine(p, "Start of Copy");

  const int total = catalogCounts(p).totalCount;
  const int lastEntry = std::min(total + 1, currentCatalog(p, place::kCopyDescriptions).wholeRecordCount());
  InPlaceChanges changes(p);
  copyPass(p, changes, 2, total + 1, lastEntry);
  copyPass(p, changes, total + 1, 2, lastEntry);
  const Status synced = changes.sync();

  closeAllFiles(p);
  newLine(p);
  writeBlanks(p, 34);
  writeText(p, "End of Copy");
  showWarning(p, synced);
  returnToMenu(p);
}

}  // namespace dk

#include "sort/sort_index.h"

#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "frame/keyboard.h"
#include "sort/shell_sort.h"
#include "sort/sort_timing.h"

namespace dk {

namespace {

constexpr uint8_t kEsc = 27;

double secondsNow(Program& p) {
  return secondsOfDay(timeOfDayText(p.platform.clock ? p.platform.clock->now() : LocalTime{}));
}

SortOrder orderFor(const Program& p) {
  const char key = currentMenuKey(p);
  if (key == 'V' || (key == 'D' && p.sort.sortOrder == SortOrder::VolumeLabelOrder))
    return SortOrder::VolumeLabelOrder;
  return SortOrder::FilenameOrder;
}

[[noreturn]] void sortAborted(Program& p) {
  newLine(p);
  newLine(p);
  writeBlanks(p, 35);
  writeLine(p, "SORT ABORTED");
  p.sort.sortOrder = SortOrder::NotSorted;
  returnToMenu(p);
}

}  // namespace

char currentMenuKey(const Program& p) {
  const int choice = p.frame.menuChoice;
  const std::string& letters = p.frame.menuLetters;
  if (choice < 1 || choice > static_cast<int>(letters.size())) return 0;
  return letters[static_cast<size_t>(choice - 1)];
}

bool sortIndexStillFitsCatalog(const Program& p) {
  // No stamp: the index was made while the catalog has been open (or nothing
  // could be seen of the file); nobody else can have written it meanwhile.
  if (!p.sort.catalogAsLeft.present) return true;
  return catalogFileStamp(p) == p.sort.catalogAsLeft;
}

void ensureSortOrder(Program& p) {
  const char key = currentMenuKey(p);
  if (sortIndexStillFitsCatalog(p)) {
    if (p.sort.sortOrder == SortOrder::FilenameOrder && (key == 'F' || key == 'C')) return;
    if (p.sort.sortOrder == SortOrder::VolumeLabelOrder && key == 'V') return;
  }
  sortCatalog(p);
}

void sortCatalog(Program& p) {
  const int totalCount = catalogCounts(p).totalCount;
  if (totalCount < 0 || totalCount > kMaxTotalCount)
    raiseError(errcode::kSubscriptOutOfRange, place::kSortIndex);
  const int indexCount = totalCount + 1;
  const SortOrder order = orderFor(p);
  const int passCount = passCountFor(indexCount);
  const double start = secondsNow(p);

  std::vector<SortKey> keys;
  raiseOnFailure(readSortKeys(currentCatalog(p, place::kSortIndex), indexCount, order, keys),
                 place::kCatalogRead);

  writeLine(p, estimateLine(estimatedSortSeconds(indexCount)));
  writeLine(p, orderLine(order == SortOrder::VolumeLabelOrder));
  p.sort.sortOrder = order;

  const bool sorted = shellSortIndex(p.sort.sortIndex, keys, [&](int passesDone) {
    if (passesDone > 0)
      writeLine(p, progressLine(passesDone, passCount, elapsedSeconds(start, secondsNow(p))));
    if (std::optional<PcKey> k = pollKey(p)) return !(k->code == kEsc);
    return true;
  });
  if (!sorted) sortAborted(p);

  newLine(p);
  writeLine(p, sortTimeLine(elapsedSeconds(start, secondsNow(p))));
  if (p.listing.toPrinter) return;
  if (p.frame.pauseAfterSortTime)
    pressAnyKey(p);
  else
    timedPause(p);
}

}  // namespace dk

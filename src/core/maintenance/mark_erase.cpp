#include "maintenance/mark_erase.h"

#include <algorithm>
#include <optional>

#include "catalog/catalog_file.h"
#include "catalog_dialogue/catalog_dialogue.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "maintenance/catalog_check.h"
#include "maintenance/index_notice.h"
#include "prompt/prompt_field.h"

namespace dk {

namespace {

constexpr int kMaxChosenLabels = 10;
constexpr int kLabelWidth = 11;

// Up to ten labels, upper case, blank-filled to 11 characters. Esc ends the
// collection at once (its value is dropped); an empty value asks again.
std::vector<std::string> collectLabels(Program& p) {
  std::vector<std::string> chosen;
  while (static_cast<int>(chosen.size()) < kMaxChosenLabels) {
    writeBlanks(p, 25);
    writeNumber(p, static_cast<long>(chosen.size()) + 1);
    writeText(p, "Enter Volume Label");
    p.prompt.promptValue = " ";
    p.prompt.promptLength = kLabelWidth;
    promptField(p);
    if (p.prompt.promptEscaped) break;
    if (p.prompt.promptValue.empty()) continue;
    chosen.push_back(fitLeft(upcaseEntry(p.prompt.promptValue), kLabelWidth));
  }
  return chosen;
}

// A catalog whose header does not describe its records is not compacted.
void refuseDisagreeingCounts(Program& p, Catalog& catalog) {
  Status s = checkCountsAgree(catalog);
  if (s.isOk()) return;
  if (s.code() != Status::Code::CountsDisagree) raiseOnFailure(s, place::kCatalogRead);
  writeBlanks(p, 15);
  writeLine(p, "Counts in " + catalog.dosName() + " do not agree - nothing erased");
  beep(p);
  pressAnyKey(p);
  closeAllFiles(p);
  goToMainMenu();
}

}  // namespace

const std::string* matchedLabel(const CatalogRecord& record, const std::vector<std::string>& chosenLabels) {
  const std::string_view label = record.view(field::volumeLabel);
  for (const std::string& chosen : chosenLabels)
    if (chosen == label) return &chosen;
  return nullptr;
}

char switchedMark(char markFlag) {
  if (markFlag == 'D') return ' ';
  if (markFlag == ' ') return 'D';
  return markFlag;
}

std::string matchedRecordLine(const CatalogRecord& record) {
  return std::string(30, ' ') + record.text(field::fileName) + (record.isVolumeLabelRecord() ? " " : ".") +
         record.text(field::fileExt) + " " + record.text(field::volumeLabel);
}

CatalogRecord erasedCatalogEndRecord() {
  CatalogRecord r;
  r.blank();
  r.bytes[field::markFlag.offset] = '\\';
  r.bytes[field::recordEnd.offset] = '\r';
  return r;
}

void markOrEraseEntries(Program& p, MarkMode mode) {
  const bool erase = mode == MarkMode::Erase;
  selectCatalog(p, CatalogUse::MustExist, CatalogAccess::Write);
  if (catalogCounts(p).totalCount <= 0) noRecordsInFile(p);
  clearScreen(p);
  Catalog& catalog = currentCatalog(p, place::kMarkErase);

  const std::string word = erase ? "Erase" : "Mark";
  writeBlanks(p, 27);
  writeLine(p, word + " Filenames/Volume Labels");
  newLine(p);
  if (erase) {
    newLine(p);
    refuseDisagreeingCounts(p, catalog);
  }
  writeBlanks(p, 15);
  writeLine(p, "Enter Volume Label(s) to " + word + " (max 10) or press Esc key");
  newLine(p);
  const std::vector<std::string> chosen = collectLabels(p);

  // The entries the header counts, as far as the file holds them whole.
  const int lastEntry = std::min(catalogCounts(p).totalCount + 1, catalog.wholeRecordCount());
  int changedCount = 0;
  HeaderCounts counts = catalogCounts(p);
  std::vector<CatalogRecord> compacted;  // erase: the new file, header first
  std::vector<CatalogRecord> counted;    // erase: the entries as they were
  std::vector<bool> kept;                // erase: whether each of them stays
  if (erase) {
    compacted.reserve(static_cast<size_t>(std::max(lastEntry, 1)) + 1);
    compacted.emplace_back();
  }
  InPlaceChanges marks(p);  // mark: undone together when one of them fails
  for (int n = 2; n <= lastEntry; ++n) {
    CatalogRecord record = readCatalogRecord(p, n);
    if (record.isEndRecord()) continue;
    const bool match = matchedLabel(record, chosen) != nullptr;
    if (erase) {
      counted.push_back(record);
      kept.push_back(!match || record.bytes[field::markFlag.offset] != 'D');
    }
    if (!erase) {
      if (!match) continue;
      record.bytes[field::markFlag.offset] = switchedMark(record.bytes[field::markFlag.offset]);
      marks.write(n, record);
    } else if (match && record.bytes[field::markFlag.offset] == 'D') {
      if (record.isVolumeLabelRecord())
        --counts.labelCount;
      else
        --counts.filenameCount;
    } else {
      compacted.push_back(record);
      continue;
    }
    ++changedCount;
    writeLine(p, matchedRecordLine(record));
  }

  Status replaced;
  std::optional<IndexRewrite> index;
  if (erase) {
    counts.totalCount = static_cast<int16_t>(counts.filenameCount + counts.labelCount);
    compacted.push_back(erasedCatalogEndRecord());
    compacted.front() = headerRecord(counts);
    // Record numbers move: no sort index made before may be used again, whatever happens next.
    if (changedCount > 0) p.sort.sortOrder = SortOrder::NotSorted;
    // The trees first: each diskette keeps its tree under the key it will
    // have; one erased whole loses it.
    if (changedCount > 0 && p.platform.files != nullptr) {
      index.emplace(*p.platform.files, catalog.drive(), catalog.dosName(), disketteKeys(counted));
      index->before(pairingOfKept(counted, kept), false);
    }
    replaced = catalog.replaceAll(compacted);
    raiseOnFailure(replaced, place::kMarkErase);
    if (index) index->after();
  } else {
    replaced = marks.sync();
  }
  closeAllFiles(p);

  newLine(p);
  writeBlanks(p, 27);
  writeText(p, (changedCount == 0 ? std::string("No") : numberToText(changedCount)) + " records " +
                   (erase ? "Erased" : "Marked"));
  showWarning(p, replaced);
  if (index) showIndexOutcome(p, *index);
  returnToMenu(p);
}

void markEntries(Program& p) { markOrEraseEntries(p, MarkMode::Mark); }

void eraseEntries(Program& p) { markOrEraseEntries(p, MarkMode::Erase); }

}  // namespace dk

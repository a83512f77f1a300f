#pragma once
// Mark and erase (menu keys M and E): the user types up to ten volume labels;
// mark switches the mark of every entry that carries one of them, erase
// removes every such entry that is marked.
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "frame/program.h"

namespace dk {

enum class MarkMode { Mark, Erase };

// The whole command for `mode`. Never returns: it ends at "Press any key for
// MENU", or at the menu at once when the extension prompt is left with Esc.
//
// Mark writes each switched record back at its own number and leaves the
// header alone; it touches only the entries the header counts (records 2 to
// totalCount + 1 that the file holds), never the end record.
//
// Erase builds the compacted catalog (header, survivors in their order, an
// end record whose entry name is blank) and puts it in place through the safe
// rewrite: a failure at any point leaves the old catalog whole, and the error
// reaches the common error handler. A catalog whose header does not describe
// its records is refused before anything is asked ("Counts in ... do not
// agree"), since compacting it would lose or invent entries. When at least one
// record was erased the sort order becomes not sorted; mark leaves it alone.
[[noreturn]] void markOrEraseEntries(Program& p, MarkMode mode);

// The menu's entries for M and E.
[[noreturn]] void markEntries(Program& p);
[[noreturn]] void eraseEntries(Program& p);

// The chosen label a record carries: the first of `chosenLabels` (each 11
// characters) equal to its volumeLabel byte for byte, or nullptr.
const std::string* matchedLabel(const CatalogRecord& record, const std::vector<std::string>& chosenLabels);

// Mark's switch of a mark flag: " " and "D" trade places, any other byte stays.
char switchedMark(char markFlag);

// The line that shows a matched record: 30 blanks, the name, "." (a blank for
// a volume-label record), the extension, a blank and the volume label.
std::string matchedRecordLine(const CatalogRecord& record);

// The end record erase writes: blank but for the "\" mark and the carriage return.
CatalogRecord erasedCatalogEndRecord();

}  // namespace dk

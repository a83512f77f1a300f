#pragma once
// The sort index on the screen: ensureSortOrder and sortCatalog put
// p.sort.sortIndex into the order the current menu command needs, showing the
// estimate, the order, a progress line after each pass and the time it took.
// Esc between two passes abandons the sort and the command.
#include "frame/program.h"

namespace dk {

// The menu key of the command that is running ('F', 'V', 'D', 'C', ...), from
// menuChoice and menuLetters; 0 when menuChoice names no key.
char currentMenuKey(const Program& p);

// Whether the index sorted earlier may still be used for the open catalog:
// false when the catalog file is no longer as this program left it (another
// program wrote it in between), so the index must be made again.
bool sortIndexStillFitsCatalog(const Program& p);

// Returns at once when sortOrder is filename order and the command is F or C,
// or volume-label order and the command is V, and the index still fits the
// catalog; otherwise runs sortCatalog.
// Requires: the catalog is open and its counts loaded (selectCatalog).
void ensureSortOrder(Program& p);

// Always sorts: volume-label order for V, and for D when sortOrder is
// volume-label order; filename order otherwise. Positions 1 to totalCount + 1
// of sortIndex then hold every record number 1 to totalCount + 1 once, in
// order, and sortOrder says which order. The screen shows the estimate, the
// order line, the progress lines and the sort time; then (unless the listing
// goes to the printer) a key press when pauseAfterSortTime, else the timed pause.
// Never returns when the user presses Esc during a pass: "SORT ABORTED",
// sortOrder not sorted, and the way back to the menu (throws BackToMenu).
// Failure: more than 9,998 entries raises ProgramError before anything is
// shown; a record that cannot be read raises ProgramError (place::kCatalogRead).
// Requires: the catalog is open and its counts loaded.
void sortCatalog(Program& p);

}  // namespace dk

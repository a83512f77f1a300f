#pragma once
// Choosing the catalog file DKEEPFIL.<ext> on the catalog drive with the
// user: the extension prompt and the missing-catalog dialogue, then the
// catalog opened (catalog/catalog_file.h) and its counts shown.
#include <string>

#include "catalog/catalog.h"
#include "frame/program.h"

namespace dk {

// Asks for the catalog extension (default: the last accepted one), opens the catalog on
// the catalog drive, loads the three header counts into p.catalog and shows
// them, then pauses. An extension other than the last one sets the sort order
// to not sorted. An extension DOS would refuse in a file name never reaches a
// path: with MustExist it counts as a missing catalog; with CreateIfMissing it
// is refused with a message and the extension is asked again.
// Never returns when the user presses Esc at the prompt or gives up in the
// missing-catalog dialogue (throws BackToMenu). A catalog another program
// holds is reported with who holds it, then the command goes back to the menu.
// A failure to open other than the existence test raises ProgramError
// (place::kCatalogOpen). With CreateIfMissing the catalog is opened for
// writing (a catalog that cannot be written fails at once); otherwise `access`.
void selectCatalog(Program& p, CatalogUse use = CatalogUse::MustExist,
                   CatalogAccess access = CatalogAccess::Write);

// Shows "Enter file extension for DKEEPFIL.***" where the cursor stands and
// takes up to 3 characters in the prompt field, the last accepted extension
// (catalogExt) as the default. Esc goes back to the main menu. The entry in
// capitals, or "" when it was empty or too long (the caller asks again).
std::string askCatalogExtension(Program& p);

}  // namespace dk

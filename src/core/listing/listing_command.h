#pragma once
// The listing command of menu keys F (by file name) and V (by volume label):
// screen or printer, one or three wide on the printer; the catalog opened for
// reading and the index sorted into the order the key needs; the printer made
// ready (it may be not ready, and then asked again), set to the top of a
// page; the listing with its page headings and key control; the totals and
// the end of the listing.
#include "frame/program.h"

namespace dk {

// Never returns: it ends at the main menu (throws BackToMenu), through
// "Press any key for MENU" after a screen listing and directly after a
// printed one. Esc at the extension prompt, at "Set to Top-Of-Page" or
// during the sort goes back to the menu too.
// Failure: a printer that fails while the listing runs, or reports a failure
// when it is closed, raises ProgramError (errcode::kPrinterNotReady,
// place::kListingOutput); catalog failures raise theirs.
void listingCommand(Program& p);

// The date as the page heading shows it: MM-DD-YYYY.
std::string listingDateText(const LocalTime& t);

}  // namespace dk

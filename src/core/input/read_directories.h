#pragma once
// The read-directories command (menu key R): fills a catalog from a series of
// diskettes, one file record per directory entry and one volume-label record
// per diskette, with the end record and the header rewritten after each one.
#include "frame/program.h"

namespace dk {

// A catalog that is not there is made, with zero counts and an end record,
// as soon as the extension is accepted; it stays when the command is left
// before any diskette is catalogued.
// Runs the command until Esc at the diskette prompt or the catalog's limit;
// never returns (throws BackToMenu). After every diskette the catalog on disk
// is complete: its records are synced before the header that counts them, so
// a failure part-way leaves the previous header, and its entries, in force.
// A disk error of the scan shows the disk message and asks for the next
// diskette; every other error propagates (ProgramError) to the menu.
[[noreturn]] void readDirectories(Program& p);

}  // namespace dk

#pragma once
// Description entry (menu key D): find an entry by file name or volume label,
// step through the sorted catalog with "-" and "+", type its category code,
// description, part of and origin after "*", and hold and copy those values
// with the function keys F1-F10.
#include "frame/program.h"

namespace dk {

// The whole command. Never returns: Esc at the search prompt goes to the menu
// at once; an empty catalog goes through "No records in file"; Esc at the
// extension prompt and an abandoned sort go to the menu.
//
// F1-F10 are armed from the function-key screen until the command ends, by
// whatever way it ends: a press runs its action at once, wherever the command
// is. In the waiting loop its label is shown at the cursor and the loop follows
// it up (a hold redraws the held-values line on row 25, a copy writes the
// record and shows it). Inside a prompt the label is shown on row 25, left of
// the held-values line, so that the field being edited stays as it was; the
// action changes only memory there.
//
// Every change reaches the catalog at once, synced: a copy key followed up by
// the waiting loop, or the fourth data-entry prompt confirmed. Only the
// entries the header counts that the file holds are ever written (a sort
// position holding anything else raises ProgramError). File errors reach the
// common error handler.
[[noreturn]] void describeEntries(Program& p);

}  // namespace dk

#pragma once
// Copy descriptions (menu key C): the user fields typed for one copy of a file
// spread to its other copies, the entries whose name, extension, size, date
// and time are all equal.
#include "frame/program.h"

namespace dk {

// The whole command. Never returns: it ends with "End of Copy" and "Press any
// key for MENU"; at the menu at once when the extension prompt is left with
// Esc or the sort is abandoned.
//
// With the index in file-name order, a forward and then a backward pass over
// the sort positions give each record whose four user fields are all blank
// the user fields of the nearest record before it (then after it) in the
// same run of copies. Each filled record is written at once and shown; a
// failure leaves those already filled as they are and reaches the common
// error handler. Only the entries the header counts that the file holds take
// part (the header never does).
[[noreturn]] void copyDescriptions(Program& p);

}  // namespace dk

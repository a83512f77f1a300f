#pragma once
// dirkeep dupes CATALOG...: the files held more than once, and the labels
// that more than one diskette carries, across the catalogs given.
//
// Copies: file records (not subdirectories) whose name, extension, size, date
// and time are all equal, on two or more diskettes. A file belongs to the
// diskette whose volume-label record follows it in its catalog, as the
// read-directories command writes them.
// Label collisions: two or more volume-label records with one label (blank
// labels too).
//
// Output: a line for each group, then a line for each copy or diskette in it,
// indented. Exit status 0 when every catalog was read, 1 when one could not
// be, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runDupes(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

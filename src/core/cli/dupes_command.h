#pragma once
// dirkeep dupes [--content] CATALOG...: the files held more than once, and
// the labels that more than one diskette carries, across the catalogs given.
//
// Copies: files (not subdirectories) whose name, extension, size, date and
// time are all equal, on two or more diskettes; at any depth and by true
// size for a diskette whose tree the catalog's index holds, by its records
// for one without (dupes_groups.h says how a size the record may have cut
// pairs). A file belongs to the diskette whose volume-label record follows it
// in its catalog, as the read-directories command writes them.
// Label collisions: two or more volume-label records with one label (blank
// labels too).
// --content: instead, files of the same size and SHA-1 in more than one
// place whatever their names, and diskettes with the same sectors, among the
// diskettes read with their contents hashed; a line for each catalog whose
// diskettes were not all read so.
//
// Output: a line for each group, then a line for each copy or diskette in it,
// indented. An index that cannot be read is a warning on standard error (its
// catalog's records are compared). Exit status 0 when every catalog was read,
// 1 when one could not be, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runDupes(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

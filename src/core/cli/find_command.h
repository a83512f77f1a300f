#pragma once
// dirkeep find PATTERN [CATALOG...], dirkeep find --text WORDS [CATALOG...]:
// the entries at any depth whose long or 8.3 name a pattern matches as a
// modern DIR does (text/name_pattern.h; below the root and long names from
// the catalog's deep index, the root's entries alone from the catalog for a
// diskette it holds no tree of), or whose four user fields (category,
// description, part of, origin) hold every one of the words, without regard
// to case. Each hit is its catalog's name and the entry line (with its
// diskette's label; an entry below the root with its path), or a CSV or JSON
// row with a "catalog" column first and its path, long path, attributes and
// whether its size is exact last. With no CATALOG, every catalog on the
// catalog drive (--catalog-drive, default B). A pattern matches files and
// folders; words match volume-label records too.
// Exit status 0 when every catalog was searched (hits or none), 1 when one
// could not be read, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runFind(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

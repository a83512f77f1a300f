#pragma once
// dirkeep find PATTERN [CATALOG...], dirkeep find --text WORDS [CATALOG...]:
// the entries whose name and extension match a DOS pattern (dos_pattern.h),
// or whose four user fields (category, description, part of, origin) hold
// every one of the words, without regard to case. Each hit is its catalog's
// name and the entry line (with its diskette's label), or a CSV or JSON row
// with a "catalog" column first. With no CATALOG, every catalog on the
// catalog drive (--catalog-drive, default B). A pattern matches file records
// only; words match volume-label records too.
// Exit status 0 when every catalog was searched (hits or none), 1 when one
// could not be read, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runFind(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

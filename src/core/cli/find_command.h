#pragma once
// dirkeep find PATTERN [CATALOG...], dirkeep find --text WORDS [CATALOG...],
// dirkeep find --hash HEX [CATALOG...]:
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
// --hash HEX (8 to 40 hex digits, any case) finds by contents, in the
// diskettes read with scan --hash: the files at any depth whose CRC32 the
// digits are (8 of them) or whose MD5 or SHA-1 begins with them, and the
// diskettes whose image (as stored, or the sectors it decodes to) they
// match, each as its volume-label record; a text line ends with the SHA-1 of
// what matched. A catalog none of whose diskettes was read so is told on
// standard error ("no diskette of CATALOG was read with --hash").
// Exit status 0 when every catalog was searched (hits or none), 1 when one
// could not be read, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runFind(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

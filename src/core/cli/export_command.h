#pragma once
// dirkeep export CATALOG --csv|--json|--html: every entry of the catalog with every
// field (entry_fields.h), in record order, for spreadsheets and archives; a
// diskette the deep index holds the tree of gives every entry of its tree in
// tree order (found_rows.h), each root entry joined with its record and the
// records the tree lacks where they stand, then its volume-label record.
// CSV: a header row (entry_fields.h's columns, then path, long_path,
// attributes, size_exact, crc32, md5, sha1), then one row an entry. JSON: an
// object with the catalog's name and its three header counts, and
// "entries", an array of one object an entry with the same fields; a
// diskette's object adds where and how it was read and its image's digests
// (found_rows.h's disketteColumns). --html: the catalog as one web page
// (html_export.h). --dat: a DAT file of the catalogued images (dat_export.h).
// A deep index that cannot be read is told on standard
// error and the records serve alone.
// Exit status 0, 1 when the catalog cannot be read, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runExport(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

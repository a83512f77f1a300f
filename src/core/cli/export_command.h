#pragma once
// dirkeep export CATALOG --csv|--json|--html: every entry of the catalog with every
// field (entry_fields.h), in record order, for spreadsheets and archives.
// CSV: a header row, then one row an entry. JSON: an object with the
// catalog's name and its three header counts, and "entries", an array of
// one object an entry. --html: the catalog as one web page (html_export.h).
// --dat: a DAT file of the catalogued images (dat_export.h).
// Exit status 0, 1 when the catalog cannot be read, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runExport(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

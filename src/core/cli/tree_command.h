#pragma once
// dirkeep tree CATALOG LABEL [--json]: one diskette's whole tree from the
// catalog's deep index (every subdirectory, long names, true sizes, dates),
// with where it was read from, its form, serial number and free space; for a
// diskette the index holds no tree of, its root entries from the catalog.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runTree(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

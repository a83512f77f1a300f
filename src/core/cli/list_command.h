#pragma once
// dirkeep list CATALOG [--by name|label] [--csv|--json]: the catalog in the
// order the interactive listings show it (the same sort, the same listing
// bodies): by file name, the file records in file-name order (menu key F);
// by label, every entry diskette by diskette (menu key V). As text, the
// printed one-wide lines without page headings (the same-label lines and the
// totals included); as CSV or JSON, the listed entries with every field
// (entry_fields.h). Names are translated from CP437 to UTF-8.
// --pdf FILE [--wide 1|3] [--elite]: the bytes the interactive listing sends
// to the printer with its questions so answered (page headings with the
// time of the run, 60-line pages, the totals, the reset), drawn as a PDF of
// the printed paper by the PDF helper; nothing is drawn when the listing is
// stopped.
// Exit status 0, 1 when the catalog cannot be read or holds more entries
// than a sort can (9,998) or the PDF cannot be drawn, 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runList(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

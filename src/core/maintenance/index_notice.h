#pragma once
// What became of the deep index beside a catalog an interactive command
// rewrote, told the way R tells it of a diskette it catalogues.
#include <string>

#include "deep_index/catalog_index.h"
#include "frame/program.h"

namespace dk {

// Nothing when the index followed the rewrite (or there is none); its
// warning when something after the change failed; and when it could not
// follow, "DKEEPFIL.ABC.index.sqlite not written (disk full): root entries
// only" as a warning line and the failure in full in the window's title.
void showIndexOutcome(Program& p, const IndexRewrite& index);

// The failure `s` of the index `indexName` ("DKEEPFIL.ABC.index.sqlite"),
// which was not `done` ("written", "read"): "<indexName> not <done> (disk
// full): root entries only" as a warning line, and `s` in full in the
// window's title.
void showIndexFailure(Program& p, const std::string& indexName, const char* done, const Status& s);

}  // namespace dk

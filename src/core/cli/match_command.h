#pragma once
// dirkeep match DAT... CATALOG: which catalogued images preservation
// projects know. Every rom of the DAT files given (Logiqx XML or
// ClrMamePro text, dat/dat_reader.h) is indexed, and each diskette of the
// catalog, in catalog order, is looked up by the digests of its image as
// stored and of the sector image it decodes to (dat/dat_matcher.h): its
// line names the DAT game and rom it is, and by which digest, or says it is
// unknown, or that it was catalogued without its image's digests (not
// hashed: scan it with --hash). A summary follows.
// Exit status 0 when every diskette is known, 1 when any is not (unknown or
// not hashed) or the catalog or its deep index cannot be read, 2 for a DAT
// that cannot be read (its file and line named) and for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runMatch(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

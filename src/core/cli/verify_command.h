#pragma once
// dirkeep verify CATALOG IMAGE...: whether the catalog still tells the truth
// about diskettes. For each image (or every image in a folder), the
// catalogued diskette it is: the same one (diskette_match.h), or the one
// diskette its label is on; then the files added, removed or changed (size,
// date, time) since it was catalogued, or that it is unchanged. A diskette
// without a label is found by its files alone (or, with --label-from-name,
// by its image's file name as scan --label-from-name labels it). A label on
// two or more diskettes is reported as ambiguous, never guessed.
// Results on standard output, one line per image and one per changed file,
// then a summary; images that cannot be read on standard error.
// Exit status 0 when every image matches its diskette, 1 when any differs,
// has no diskette in the catalog, is ambiguous or cannot be read, or the
// catalog cannot be read; 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runVerify(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

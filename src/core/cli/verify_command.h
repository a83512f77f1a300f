#pragma once
// dirkeep verify [--hash] CATALOG IMAGE...: whether the catalog still tells
// the truth about diskettes. For each image (or every image in a folder),
// the catalogued diskette it is: the same one (diskette_match.h), or the one
// diskette its label is on; then what was added, removed or changed (size,
// date, time) since it was catalogued, or that it is unchanged. A diskette
// whose tree the catalog's index holds is compared whole, at any depth, each
// entry below the root named by its path (tree_changes.h); one without, by
// its root entries as the catalog keeps them. A diskette without a label is
// found by its files alone (or, with --label-from-name, by its image's file
// name as scan --label-from-name labels it). A label on two or more
// diskettes is reported as ambiguous, never guessed.
// Contents: when any diskette of the catalog was catalogued with its contents
// hashed, or with --hash, every image is read with its files and itself
// hashed; a diskette catalogued so then names each file whose bytes changed
// (whether or not its size and date did), each file that cannot be read now
// but could then and the reverse (changes both), each file that could be
// read neither then nor now (named, no change), and a change of its sectors
// that no file shows (free space, the boot sector, the FAT: a change). With
// --hash, a diskette catalogued without hashes says its contents were not
// compared.
// Results on standard output, one line per image and one per change, then a
// summary; images that cannot be read on standard error.
// Exit status 0 when every image matches its diskette, 1 when any differs,
// has no diskette in the catalog, is ambiguous or cannot be read, or the
// catalog cannot be read; 2 for bad usage.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runVerify(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

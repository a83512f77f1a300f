#pragma once
// dirkeep export CATALOG --dat: a Logiqx XML DAT file of the catalogued
// images, for the tools that check collections against preservation
// projects' DATs. One game per diskette whose image's digests are known, in
// catalog order, named by its volume label (or, without one, by its image's
// file name without the extension); one rom per game: the image's file name,
// its size and its CRC32, MD5 and SHA-1 as stored. A name held by an earlier
// game gets " (2)", " (3)" ... so that every game name is unique.
//
// Names become file and folder names in the tools that read a DAT, so a
// name is made safe for that: '/', '\' and control characters become '_',
// and a name of dots alone (".", "..") or none at all gets a '_' in front.
// The diskettes left out (no tree in the index, read without --hash, an
// image that could not be read whole) are counted on standard error.
#include <string>
#include <string_view>
#include <vector>

#include "cli/catalog_argument.h"
#include "cli/catalogued_images.h"
#include "cli/cli_context.h"
#include "dat/dat_model.h"

namespace dk {

// A game or rom name made safe as above.
std::string safeDatName(std::string_view name);

// The games of the diskettes whose stored digests are known, in order, with
// unique names; `leftOut` gets the others.
std::vector<DatGame> datGamesOf(const std::vector<CataloguedDiskette>& diskettes,
                                std::vector<const CataloguedDiskette*>& leftOut);

// Writes the DAT of the open catalog `name` to standard output. Returns the exit status.
int exportDat(CliContext& ctx, std::string_view command, const CatalogName& name,
              const OpenedCatalog& opened);

}  // namespace dk

#pragma once
// dirkeep scan --update: brings the catalog up to date with diskettes that
// changed. A diskette whose label is on exactly one diskette in the catalog
// takes that diskette's place: its entries are replaced where they stand,
// every file still on it (same name and extension) keeping its mark and its
// four user fields, the volume-label record (its mark and user fields kept)
// and the header getting the new counts. A diskette that is already in the
// catalog as it is now is skipped; one whose label is on two or more
// diskettes is refused, and the scan goes on with the next image.
//
// A diskette whose label is on no diskette (or that has none) is found by its
// volume serial number, where the deep index knows the serials: when exactly
// one catalog diskette's tree has the serial read (never 0), and no diskette
// read before it in this run had it, that diskette takes its place as above,
// relabelled ("relabelled OLD -> NEW" in its line). Otherwise it is appended
// as a plain scan appends it (copies made sector by sector share a serial).
// A diskette whose label is on one diskette but whose serial is, by that
// rule, another's is refused: neither is guessed.
// With --hash, a diskette already there whose tree has no digests gets the
// hashed tree. Without it, an updated diskette's files that are the same
// keep the digests they had (scan_digests.h).
//
// Everything read is written in one safe rewrite of the catalog (beside it,
// synced, renamed into place) under the catalog's lock, after the last image
// or an end request: a failure or a kill leaves the catalog as it was. The
// lines of the diskettes it changes come after the rewrite, and what is said
// of the images after the first of them waits with them, in image order.
// Exit status 0 when every image was updated, appended, already there or
// bypassed; 1 when any failed or was refused, or the rewrite failed;
// 128 + n after signal n.
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "cli/cli_context.h"
#include "cli/scan_support.h"

namespace dk {

// Requires: `catalog` is open for writing and appendable.
int runScanUpdate(CliContext& ctx, Catalog& catalog, DosFiles& files, const std::string& shownCatalog,
                  const ScanOptions& options, const ImagePile& images);

}  // namespace dk

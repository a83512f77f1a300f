#pragma once
// dirkeep scan CATALOG IMAGE...: appends each diskette image (or every image
// in a folder or an archive, in name order; an archive in a folder gives its
// images in member name order) to the catalog exactly as the read-directories
// command writes it: the same records in the same order, the same counts and
// the same limit. The label is the diskette's own; a diskette without one
// gets the image's file name as a typed label would be filtered
// (--label-from-name), or a blank label.
//
// A diskette that is already in the catalog (diskette_match.h: the same
// label and file entries; an unlabelled one by its entries alone), or was
// read earlier in the same batch, is skipped with a line naming the record
// that holds it; that is no failure. --again catalogues it anyway. --update
// brings changed diskettes up to date instead of appending (scan_update.h).
// --hash reads every file at any depth through its cluster chain and keeps
// its CRC32, MD5 and SHA-1 in the deep index, with those of the image; a
// file that cannot be read (a broken chain, one shorter than its size) is
// named on standard error with where it broke, counted in the summary, and
// the scan goes on: that is no failure.
//
// Diskettes are committed in groups: the records of the diskettes read within
// a fraction of a second are written and synced, then the header that counts
// them, and synced. A kill loses at most the group being read; the header
// never counts records that are not there. An end request (Ctrl+C) commits
// what was read and stops.
//
// Output: one line per catalogued diskette on standard output, or a progress
// bar when standard output is a terminal and the batch is long; a summary
// line at the end. Bad images are reported on standard error and skipped.
// The lines of both streams come in the order of the images, in one pipe or
// file too: a diskette's line waits until it is committed, and what is said
// of the images after it waits behind it (cli/scan_lines.h).
// Exit status 0 when every image was catalogued or bypassed (no files), 1
// when any failed, the catalog could not be written or reached its limit,
// 2 for bad usage, 128 + n after signal n.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

int runScan(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk

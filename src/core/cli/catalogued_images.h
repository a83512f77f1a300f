#pragma once
// The image each diskette of a catalog was read from, as the deep index
// knows it: its name, and the digests of its bytes as stored and of the
// sector image it decodes to, where the diskette was read with --hash. What
// export --dat writes and match looks up.
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "cli/catalog_reading.h"
#include "dat/dat_matcher.h"
#include "hashing/content_hash.h"
#include "platform/dos_files.h"

namespace dk {

// How much is known of a diskette's image.
enum class ImageDigests {
  NoTree,      // the index holds no tree of it (catalogued before the index, or without one)
  NotHashed,   // its tree was read without --hash
  Unreadable,  // read with --hash, but its image could not be read whole
  Known,       // the digests of its image as stored, or of its sector image, or both
};

struct CataloguedDiskette {
  int labelRecord = 0;    // the record number of its volume-label record
  std::string label;      // UTF-8 without trailing blanks, "" for none
  std::string imageName;  // the image's file name (an archive member's own), "" when not known
  ImageDigests digests = ImageDigests::NoTree;
  std::optional<hashing::Digests> stored;  // the image as stored (an archive member's bytes)
  std::optional<hashing::Digests>
      sectors;  // the sector image an ImageDisk, TeleDisk or CopyQM file decodes to
};

// The diskettes of the catalog whose counted entries are `entries`, in
// catalog order, with what the index beside it holds of each image. A
// damaged or foreign index is the failure, naming it; without an index every
// diskette is NoTree.
Status cataloguedDiskettes(const Catalog& catalog, DosFiles& files,
                           const std::vector<NumberedRecord>& entries, std::vector<CataloguedDiskette>& out);

// The last part of a path or an archive member's name, after any '/' or '\'.
std::string lastNameOf(const std::string& path);

// The image in the form the matcher looks up: its stored and sector digests
// (an unknown stored form has no digests and matches nothing).
CataloguedImage matcherImageOf(const CataloguedDiskette& diskette);

}  // namespace dk

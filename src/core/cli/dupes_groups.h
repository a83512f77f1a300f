#pragma once
// What dupes finds among the diskettes of the catalogs it reads, as the text
// it writes: copies by name, labels that collide, and (--content) files and
// images with the same bytes. Pure: the catalogs are read by the command.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/catalog_reading.h"
#include "deep_index/deep_index.h"

namespace dk {

// One diskette of a catalog: a run of file records and the volume-label
// record after them (a run at the catalog's end without one has none), and
// the tree the catalog's index holds of it, when it holds one.
struct DupesDiskette {
  size_t catalog = 0;                 // its catalog's place among those read
  std::vector<NumberedRecord> files;  // its file records (subdirectories too)
  std::optional<NumberedRecord> labelRecord;
  std::optional<IndexedDiskette> tree;
  // The label field of its label record (11 bytes, CP437), blanks without one.
  std::string label() const;
};

struct DupesCatalogs {
  std::vector<std::string> shown;        // each catalog's name, printable
  std::vector<DupesDiskette> diskettes;  // catalog after catalog, each in catalog order
};

// "Files on more than one diskette ...": file entries (never directories)
// whose name, extension, size, date and time are all equal, on two or more
// diskettes. A diskette with a tree gives every file at any depth with its
// true size, named by its path (and its record where the catalog holds it);
// one without gives its catalog records. A record whose size fills its six
// digits may hold a larger size cut to them (1,400,000 is kept as 400000):
// it pairs only with records of the same six digits, never with a size
// known whole, since the catalog cannot tell whether the two are equal.
std::string copiesByName(const DupesCatalogs& in);

// "Labels on more than one diskette ...": two or more volume-label records
// with one label (blank labels too).
std::string labelCollisions(const DupesCatalogs& in);

// For --content: first a line for each catalog of which no diskette, or
// only some, were read with their contents hashed; then files of the same
// size and SHA-1 in two or more places (on one diskette or several,
// whatever their names; empty files left out), and diskettes whose sectors
// are the same (a raw image's stored bytes, the decoded sectors of an
// ImageDisk, TeleDisk or CopyQM image: a TeleDisk image and a raw image of
// one diskette are the same diskette), each line saying which it is.
std::string contentCopies(const DupesCatalogs& in);

}  // namespace dk

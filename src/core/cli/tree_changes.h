#pragma once
// How a diskette's whole tree changed between the reading the deep index
// keeps and a reading now, entry by entry at any depth, for verify.
//
// Entries are paired by their path of 8.3 names from the root and by being
// a directory or not (a file that became a directory is one removed and one
// added); the first unpaired entry of a path takes the first of the other
// tree. A pair differs by its true size, date, time (to the two seconds the
// directory keeps) and long name; where both readings hashed the contents,
// also by the file's digests, and by whether its contents could be read.
// A file that could not be read either time is no change, and is named.
// Where both readings hashed the image, a change of its sectors (the stored
// bytes of a raw image, the decoded sectors of an ImageDisk, TeleDisk or
// CopyQM image: the same diskette whatever the file it is kept in) is named
// when no entry changed with it.
#include <cstddef>
#include <string>
#include <vector>

#include "deep_index/deep_index.h"

namespace dk {

struct TreeChange {
  size_t before = 0;  // the entry in the catalogued tree
  size_t now = 0;     // the entry in the tree read now
  std::string what;   // "size 1399000 -> 1400000, date 1994-05-06 -> 1994-05-07"
};

struct TreeChanges {
  std::vector<size_t> added;            // entries of the tree read now
  std::vector<size_t> removed;          // entries of the catalogued tree
  std::vector<TreeChange> changed;      // in the order of the tree read now
  std::vector<size_t> stillUnreadable;  // files of the tree read now, unreadable then too
  bool contentsCompared = false;        // both readings hashed the files
  // "sha1 X -> Y" when the image's sectors changed and no entry did; "" otherwise.
  std::string imageChange;
  bool none() const { return added.empty() && removed.empty() && changed.empty() && imageChange.empty(); }
};

TreeChanges compareTrees(const IndexedDiskette& catalogued, const IndexedDiskette& now);

// How verify names entry `i` of `d`: a root entry by its name as the catalog
// shows it ("LETTER.DOC", "GAMES (directory)"), an entry below by its path
// from the root ("\SAVES\SLOT1.DAT"); long names where the entry or a
// directory above it has one ("\My Letters\letter to grandma.txt"). Made
// printable.
std::string shownEntry(const IndexedDiskette& d, size_t i);

// "77 bytes, 1985-01-05 15:05" of entry `i` of `d`.
std::string entryFacts(const IndexedDiskette& d, size_t i);

}  // namespace dk

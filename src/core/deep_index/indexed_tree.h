#pragma once
// A diskette as read (its volume and its whole tree) turned into the rows
// the deep index keeps: names from the PC's character set to UTF-8, the
// boot sector's facts, free space, where it was read from, and what the
// tree walk noted.
#include <string>

#include "deep_index/deep_index.h"
#include "diskette/directory_tree.h"
#include "diskette/file_contents.h"
#include "diskette/image_hashes.h"

namespace dk {

struct DisketteSource {
  std::string path;    // the image file, the archive or the device
  std::string member;  // the member inside an archive, or ""
};

// `label` is the label as catalogued (CP437 bytes, trailing blanks
// ignored); `readAt` ISO 8601 UTC.
IndexedDiskette indexedDiskette(const fat::Volume& volume, const fat::DirectoryTree& tree,
                                const DisketteSource& source, std::string_view label, std::string readAt);

// What a read with hashing found, into the tree made of the same read:
// each file's digests or why its contents could not be read ("its cluster
// chain loops at cluster 57"; `contents` one per entry, in tree order), and
// the image's digests. The tree is then `hashed`.
void addContents(IndexedDiskette& d, const std::vector<fat::FileContent>& contents,
                 const fat::ImageHashes& image);

// The number of files of a hashed tree whose contents could not be read.
size_t unreadableFiles(const IndexedDiskette& d);

// The path of entry `i` from the root, a backslash before each name:
// "\\SAVES\\SLOT1.DAT" by 8.3 names, "\\My Letters\\letter to grandma.txt" by
// long names (the 8.3 name where there is none).
std::string shortPathOf(const IndexedDiskette& d, size_t i);
std::string longPathOf(const IndexedDiskette& d, size_t i);

// DOS date and time words as "1994-05-06" and "10:20" ("" for a zero word).
std::string isoDateOfWord(uint16_t date);
std::string clockTimeOfWord(uint16_t time);

// Now, as the deep index notes when a diskette was read: ISO 8601, UTC, to the second.
std::string timeOfReading();

}  // namespace dk

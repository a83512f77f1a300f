#pragma once
// A diskette as read (its volume and its whole tree) turned into the rows
// the deep index keeps: names from the PC's character set to UTF-8, the
// boot sector's facts, free space, where it was read from, and what the
// tree walk noted.
#include <string>

#include "deep_index/deep_index.h"
#include "platform/fat/directory_tree.h"

namespace dk {

struct DisketteSource {
  std::string path;    // the image file, the archive or the device
  std::string member;  // the member inside an archive, or ""
};

// `label` is the label as catalogued (CP437 bytes, trailing blanks
// ignored); `readAt` ISO 8601 UTC.
IndexedDiskette indexedDiskette(const fat::Volume& volume, const fat::DirectoryTree& tree,
                                const DisketteSource& source, std::string_view label, std::string readAt);

// Bytes of the PC's character set as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace dk

#pragma once
// The whole tree of a FAT12/FAT16 diskette: the root directory and every
// subdirectory below it, followed through the FAT, with the long names their
// slots give. A value, with no storage in it: the deep index stores it, the
// commands show it.
//
// A diskette's bytes are untrusted. A directory's cluster chain that loops,
// leaves the disk or meets a free or bad cluster ends that directory there; a
// directory reached a second time (a cross-link, a loop through "..") is not
// read again; the depth and the number of entries are bounded. Each such end
// is a note beside the tree, and everything read before it stands.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diskette/fat_table.h"
#include "diskette/fat_volume.h"

namespace dk::fat {

struct TreeEntry {
  int32_t parent = -1;             // index of the directory that holds it; -1: the root
  uint16_t depth = 0;              // 0 for the root's entries
  std::array<uint8_t, 11> name{};  // 8 name + 3 extension bytes, a leading 0x05 turned back into 0xE5
  std::string longName;            // UTF-8; "" when its slots give none
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint16_t cluster = 0;
  uint32_t size = 0;  // as the entry says (0 for a directory)

  bool isDirectory() const;
};

enum class TreeNoteKind {
  ChainLoops,       // the directory's chain comes back to a cluster it passed
  ChainLeavesDisk,  // a cluster number outside the disk
  ChainMeetsFree,   // a free cluster inside the chain
  ChainMeetsBad,    // a cluster marked bad inside the chain
  ReachedTwice,     // a directory whose clusters another directory already holds
  TooDeep,          // a directory below the depth bound: not read
  TooManyEntries,   // the bound on entries was reached: the rest is not read
  ReadError,        // the medium failed to read the FAT or a directory's cluster
  FatUnreadable,    // the FAT could not be read for the free space
};

// "chain loops", "cluster outside the disk", ...: words for a summary.
const char* treeNoteText(TreeNoteKind kind);

struct TreeNote {
  TreeNoteKind kind = TreeNoteKind::ReadError;
  int32_t directory = -1;  // index of the directory entry it concerns; -1: the root
  uint32_t cluster = 0;    // the cluster where it happened, where there is one
};

struct DirectoryTree {
  // Every entry in directory order, each subdirectory's entries right after
  // it (depth first). Deleted entries, long-name slots, labels, "." and ".."
  // are not in it; hidden and system files are.
  std::vector<TreeEntry> entries;
  std::vector<TreeNote> notes;
  bool hasSubdirectories = false;
  // Bytes in free clusters, when the FAT was read for them (TreeLimits::freeSpace).
  std::optional<uint64_t> freeBytes;

  // "SAVES\\SLOT1.DAT": the 8.3 names from the root, joined by backslashes,
  // each "NAME.EXT" without its blanks (its bytes as they are, CP437).
  std::string shortPath(size_t index) const;
  // The long names from the root (the 8.3 name where there is none), joined
  // by backslashes; UTF-8, with the 8.3 names' bytes as given by `shortName`.
  std::string longPath(size_t index, const std::function<std::string(const TreeEntry&)>& shortName) const;

 private:
  std::string joinedPath(size_t index, const std::function<std::string(const TreeEntry&)>& nameOf) const;
};

struct TreeLimits {
  uint32_t maxDepth = 32;          // directories below this depth are not read
  uint32_t maxEntries = 1u << 17;  // entries kept in all (131,072)
  bool freeSpace = false;          // read the FAT even without a subdirectory, to count free clusters
};

// The tree of `volume`, whose boot sector and root are already read: the
// FAT and the subdirectories' clusters are read through `read`, and only
// when the root holds a subdirectory (a diskette without one costs nothing
// more). Never fails: what cannot be read is a note. `fat` is the volume's
// FAT where the caller has read it already (to share it with the file
// contents, file_contents.h); without it the FAT is read here when needed.
DirectoryTree readDirectoryTree(const Volume& volume, const ReadAt& read, const TreeLimits& limits = {},
                                const FatTable* fat = nullptr);

// What a diskette's boot sector tells: its volume serial number (only where
// the extended boot record's signature is), whether it carries the boot
// signature 55 AA, and its form: "160K" ... "2.88M", "DMF" (1.68M), or
// "FAT12 1200K"-style for any other size.
struct DisketteFacts {
  std::optional<uint32_t> serial;
  bool bootable = false;
  std::string form;
};
DisketteFacts disketteFacts(const Volume& volume);

// The 11 name bytes as "NAME.EXT" without blanks ("NAME" when the
// extension is blank), bytes as they are.
std::string shortNameText(const std::array<uint8_t, 11>& name);

}  // namespace dk::fat

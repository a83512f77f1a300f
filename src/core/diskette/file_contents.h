#pragma once
// The contents of the files of a diskette's tree, read through their cluster
// chains and hashed (CRC32, MD5, SHA-1 of exactly each file's size in bytes).
// The FAT is read once for all files; each file streams through a buffer of
// 64 KiB, whatever its size.
//
// A diskette's bytes are untrusted. A file whose chain loops, leaves the disk,
// meets a free or bad cluster, or ends before its size, or whose clusters
// cannot be read, gets no hash: it is unreadable, and where it broke is kept.
// The other files go on. Cross-linked files are each read as their chains
// say; all files together are read for at most four times the clusters the
// disk holds (a hostile image of a hundred thousand entries on one chain
// takes no longer than a few readings of the disk).
#include <cstdint>
#include <optional>
#include <vector>

#include "diskette/directory_tree.h"
#include "diskette/fat_table.h"
#include "diskette/medium.h"
#include "hashing/content_hash.h"

namespace dk::fat {

enum class ContentBreak {
  None,             // read whole (or a directory: nothing to read)
  ChainLoops,       // the chain comes back to a cluster it passed
  ChainLeavesDisk,  // a cluster number outside the disk
  ChainMeetsFree,   // a cluster of the chain is marked free
  ChainMeetsBad,    // a cluster of the chain is marked bad
  ChainTooShort,    // the chain ends (or there is none) before the size is read
  ReadError,        // the medium failed to read the FAT or a cluster
  OverBudget,       // the files before it used up what one diskette may cost: not read
};

// "its cluster chain loops", ...: words for a summary.
const char* contentBreakText(ContentBreak kind);

struct FileContent {
  std::optional<hashing::Digests> digests;  // a file read whole
  ContentBreak broken = ContentBreak::None;
  uint32_t cluster = 0;  // where it broke: the cluster the note is about (0: none, or before the first)

  bool unreadable() const { return broken != ContentBreak::None; }
};

// One FileContent per entry of `tree`, in the same order. A file holds its
// digests or is unreadable; a directory holds neither. A zero-length file
// hashes the empty input, without a look at its cluster.
//
// `fat` is the volume's FAT where the caller has read it already; without
// it, the FAT is read once here, and only when some file is not empty.
std::vector<FileContent> hashTreeFiles(Medium& medium, const Volume& volume, const DirectoryTree& tree,
                                       const FatTable* fat = nullptr);

// The contents of one file that starts at `firstCluster` and holds `size`
// bytes.
FileContent hashFileContent(Medium& medium, const FatTable& fat, uint32_t firstCluster, uint32_t size);

}  // namespace dk::fat

#pragma once
// For the tests of verify and dupes: catalogs whose diskettes' trees were
// read with their contents hashed, made by reading each image again with
// hashing and adding its tree to the index under its diskette's key (the
// newest tree of a key is the one the index pairs), and the places in a
// built image where a file's bytes or free space lie.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/image_reading.h"
#include "deep_index/deep_index.h"
#include "diskette/directory_tree.h"
#include "diskette/disk_medium.h"
#include "diskette/fat_volume.h"
#include "fixture_support.h"
#include "test_support.h"

namespace dk {

// The tree of the one diskette `image` holds, read with hashing.
inline IndexedDiskette hashedTreeOf(const std::string& image) {
  IndexedDiskette tree;
  (void)readImagesIn(image, ImageReadOptions{false, true}, realHostFiles(),
                     [&](const std::string&, ImageRead& read) {
                       EXPECT_EQ(read.outcome, ImageRead::Outcome::Read) << image << ": " << read.problem;
                       tree = read.tree;
                       return NextImage::Go;
                     });
  return tree;
}

// Gives the diskettes of the catalog file `catalogPath` (scanned from
// `images`, one diskette each, in catalog order) their trees read with
// hashing. An empty name leaves that diskette's tree as it is.
inline void hashTreesOf(const std::string& catalogPath, const std::vector<std::string>& images) {
  const std::string bytes = slurp(catalogPath);
  std::vector<CatalogRecord> entries;
  for (size_t at = kRecordLength; at + kRecordLength <= bytes.size(); at += kRecordLength) {
    CatalogRecord r;
    bytes.copy(r.bytes.data(), kRecordLength, at);
    entries.push_back(r);
  }
  const std::vector<DisketteKey> keys = disketteKeys(entries);
  ASSERT_EQ(keys.size(), images.size()) << catalogPath;
  std::vector<std::pair<DisketteKey, IndexedDiskette>> trees;
  for (size_t d = 0; d < images.size(); ++d)
    if (!images[d].empty()) trees.emplace_back(keys[d], hashedTreeOf(images[d]));
  std::unique_ptr<DeepIndex> index;
  ASSERT_TRUE(DeepIndex::open(realHostFiles(), catalogPath, false, index).isOk());
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->addTrees(trees).isOk());
}

// Where the data of entry `entry` (in tree order) of a built raw image
// starts, and where its last cluster does (free on a diskette that is not full).
struct ImageSpots {
  uint32_t firstCluster = 0;  // the entry's
  uint64_t fileStart = 0;
  uint64_t lastCluster = 0;
  std::vector<uint64_t> fatEntries;  // where each copy of the FAT keeps the entry's first cluster (FAT12)
  bool evenCluster = false;
};
inline ImageSpots spotsOf(const std::vector<uint8_t>& raw, size_t entry) {
  fat::MemoryMedium medium(raw);
  fat::Volume volume;
  EXPECT_TRUE(fat::readVolume(medium, volume).isOk());
  const fat::DirectoryTree tree = fat::readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  const fat::Geometry& g = volume.geometry;
  const uint64_t data = g.rootOffset() + g.rootBytes(),
                 cluster = uint64_t{g.sectorsPerCluster} * g.bytesPerSector;
  EXPECT_LT(entry, tree.entries.size());
  ImageSpots spots;
  if (entry < tree.entries.size()) spots.firstCluster = tree.entries[entry].cluster;
  spots.fileStart = data + (spots.firstCluster - uint64_t{2}) * cluster;
  spots.lastCluster = data + (g.clusterCount - uint64_t{1}) * cluster;
  for (uint32_t copy = 0; copy < g.fatCount; ++copy)
    spots.fatEntries.push_back((uint64_t{g.reservedSectors} + uint64_t{g.sectorsPerFat} * copy) *
                                   g.bytesPerSector +
                               uint64_t{spots.firstCluster} * 3 / 2);
  spots.evenCluster = spots.firstCluster % 2 == 0;
  return spots;
}

// Ends the cluster chain of entry `entry` at its first cluster (FAT12), so
// that a file longer than a cluster cannot be read whole.
inline void endChainAtFirstCluster(std::vector<uint8_t>& raw, size_t entry) {
  const ImageSpots spots = spotsOf(raw, entry);
  for (uint64_t at : spots.fatEntries) {
    if (spots.evenCluster) {
      raw[at] = 0xFF, raw[at + 1] = static_cast<uint8_t>(raw[at + 1] | 0x0F);
    } else {
      raw[at] = static_cast<uint8_t>(raw[at] | 0xF0), raw[at + 1] = 0xFF;
    }
  }
}

}  // namespace dk

#pragma once
// The first file allocation table of a FAT12/FAT16 volume, read once and
// followed cluster by cluster: the one place that knows the entries' widths
// and their end, free and bad values. Every cluster number it gives has been
// checked against the volume's cluster count.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "diskette/fat_volume.h"

namespace dk::fat {

// Reads `length` bytes at `offset` of the medium; false on a read error.
using ReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// What the FAT says follows a cluster.
enum class FatNext {
  Cluster,  // another cluster of the chain (in `next`)
  End,      // the chain's last cluster
  Free,     // a free cluster: the chain is broken
  Bad,      // a cluster marked bad
  Outside,  // a number outside the disk (in `next`), or an entry the FAT does not hold
};

class FatTable {
 public:
  // The first FAT of the volume, read through `read` (sectorsPerFat sectors
  // after the reserved ones); nullopt when the medium fails.
  static std::optional<FatTable> read(const Geometry& geometry, const ReadAt& read);

  // What follows `cluster` (inside the disk).
  FatNext follow(uint32_t cluster, uint32_t& next) const;
  // Whether `cluster` is a data cluster of the disk: 2 .. clusterCount + 1.
  bool inside(uint32_t cluster) const { return cluster >= 2 && cluster <= geometry_.clusterCount + 1; }
  // Where data cluster `cluster` starts on the medium, and its size.
  uint64_t clusterOffset(uint32_t cluster) const {
    return dataOffset_ + static_cast<uint64_t>(cluster - 2) * clusterBytes_;
  }
  uint32_t clusterBytes() const { return clusterBytes_; }
  uint32_t clusterCount() const { return geometry_.clusterCount; }
  // The number of free clusters.
  uint64_t freeClusters() const;

 private:
  FatTable(const Geometry& geometry, std::vector<uint8_t> bytes);

  Geometry geometry_;
  std::vector<uint8_t> bytes_;
  uint64_t dataOffset_ = 0;
  uint32_t clusterBytes_ = 0;
};

}  // namespace dk::fat

/*
 * Loads one copy of the allocation table into memory and answers from those bytes, so following a
 * chain costs no further medium access. The constructor derives the data area's position from the
 * geometry, and the free count runs each cluster through the same entry decoder that chain readers
 * use.
 */
#include "diskette/fat_table.h"

#include <utility>

#include "diskette/fat_layout.h"

namespace dk::fat {

std::optional<FatTable> FatTable::read(const Geometry& geometry, const ReadAt& read) {
  std::vector<uint8_t> bytes(static_cast<size_t>(geometry.sectorsPerFat) * geometry.bytesPerSector);
  if (!read(static_cast<uint64_t>(geometry.reservedSectors) * geometry.bytesPerSector, bytes))
    return std::nullopt;
  return FatTable(geometry, std::move(bytes));
}

FatTable::FatTable(const Geometry& geometry, std::vector<uint8_t> bytes)
    : geometry_(geometry), bytes_(std::move(bytes)) {
  const uint64_t rootSectors =
      (geometry_.rootBytes() + geometry_.bytesPerSector - 1) / geometry_.bytesPerSector;
  dataOffset_ = geometry_.rootOffset() + rootSectors * geometry_.bytesPerSector;
  clusterBytes_ = geometry_.sectorsPerCluster * geometry_.bytesPerSector;
}

FatNext FatTable::follow(uint32_t cluster, uint32_t& next) const {
  uint32_t v = 0;
  if (geometry_.fat16) {
    const size_t at = static_cast<size_t>(cluster) * 2;
    if (at + 1 >= bytes_.size()) return FatNext::Outside;
    v = get16(bytes_.data() + at);
    if (v >= 0xFFF8) return FatNext::End;
    if (v == 0xFFF7) return FatNext::Bad;
  } else {
    // Entries of 12 bits share bytes: cluster 5 starts at byte 7 (5 * 3 / 2) and, being odd, takes
    // the upper 12 bits of the word there; cluster 4 takes the lower 12 at byte 6.
    const size_t at = static_cast<size_t>(cluster) * 3 / 2;
    if (at + 1 >= bytes_.size()) return FatNext::Outside;
    v = get16(bytes_.data() + at);
    v = (cluster & 1) ? v >> 4 : v & 0xFFF;
    if (v >= 0xFF8) return FatNext::End;
    if (v == 0xFF7) return FatNext::Bad;
  }
  next = v;
  if (v == 0) return FatNext::Free;
  return inside(v) ? FatNext::Cluster : FatNext::Outside;
}

uint64_t FatTable::freeClusters() const {
  uint64_t free = 0;
  for (uint32_t c = 2; c <= geometry_.clusterCount + 1; ++c) {
    uint32_t next = 0;
    if (follow(c, next) == FatNext::Free) ++free;
  }
  return free;
}

}  // namespace dk::fat

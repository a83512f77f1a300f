/*
 * Builds a diskette's logical sector order from sectors found in any order, and serves reads from
 * the result. SectorPlacer first collects sectors through add, then layOut computes where each
 * belongs; SectorImageMedium reads an image already in logical order.
 */
#include "diskette/sector_image.h"

#include <algorithm>
#include <cstring>

namespace dk::fat {

bool SectorPlacer::add(uint32_t cylinder, uint32_t head, uint32_t id, uint32_t sectorBytes, bool hasData,
                       bool good) {
  // The first sector kept fixes the size for all. Every check precedes the changes, so a refused
  // sector leaves the placer as it was.
  if (sectorBytes == 0 || (sectorBytes_ != 0 && sectorBytes != sectorBytes_)) return false;
  const uint64_t data = hasData ? sectorBytes : 0;
  if (placed_.size() >= kMaxSectors || dataBytes_ + data > kMaxUnpackedBytes) return false;
  sectorBytes_ = sectorBytes;
  dataBytes_ += data;
  if (placed_.empty()) placed_.reserve(2880);  // a 1.44M diskette's sectors
  placed_.push_back({cylinder, head, id, hasData, good && hasData});
  return true;
}

bool SectorPlacer::layOut(SectorLayout& layout) const {
  if (placed_.empty()) return false;
  uint32_t cylinders = 0, heads = 0, firstId = UINT32_MAX, lastId = 0;
  for (const Placed& p : placed_) {
    cylinders = std::max(cylinders, p.cylinder + 1);
    heads = std::max(heads, p.head + 1);
    firstId = std::min(firstId, p.id);
    lastId = std::max(lastId, p.id);
  }
  const uint64_t perTrack = uint64_t{lastId} - firstId + 1;
  const uint64_t sectors = uint64_t{cylinders} * heads * perTrack;
  if (sectors * sectorBytes_ > kMaxUnpackedBytes) return false;
  layout.sectorBytes = sectorBytes_;
  layout.source.assign(sectors, SectorLayout::kMissing);
  std::vector<uint8_t> taken(sectors, 0);
  uint32_t n = 0;
  for (const Placed& p : placed_) {
    // With 2 heads and ids 1 to 9, cylinder 1, head 0, id 3 lands at (1 * 2 + 0) * 9 + 2 = 20.
    const uint64_t at = (uint64_t{p.cylinder} * heads + p.head) * perTrack + (p.id - firstId);
    // Counts each sector with data, even a bad or duplicate one, so it must advance before the
    // skip below or later numbers would shift.
    const uint32_t data = p.hasData ? n++ : SectorLayout::kMissing;
    // The first good copy stays; a later one takes the place of one read with an error.
    if (taken[at] && (layout.source[at] != SectorLayout::kMissing || !p.good)) continue;
    taken[at] = 1;
    layout.source[at] = p.good ? data : SectorLayout::kMissing;
  }
  return true;
}

Status SectorImageMedium::read(uint64_t offset, std::span<uint8_t> out) {
  if (!insideMedium(offset, out.size(), size())) return unreadableSector();
  if (out.empty()) return Status::ok();
  const uint64_t bytes = image_.sectorBytes;
  // Empty reads have returned by now, so the - 1 can't wrap. With 512-byte sectors, 20 bytes from
  // offset 500 touch sectors 0 and 1, and both must be readable.
  for (uint64_t s = offset / bytes; s <= (offset + out.size() - 1) / bytes; ++s)
    if (!image_.readable[s]) return unreadableSector();
  std::memcpy(out.data(), image_.bytes.data() + offset, out.size());
  return Status::ok();
}

}  // namespace dk::fat

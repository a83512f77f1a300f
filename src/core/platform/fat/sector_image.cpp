#include "platform/fat/sector_image.h"

#include <algorithm>
#include <cstring>

namespace dk::fat {

bool SectorPlacer::add(uint32_t cylinder, uint32_t head, uint32_t id, uint32_t sectorBytes,
                       std::span<const uint8_t> data, bool good) {
  if (sectorBytes == 0 || (sectorBytes_ != 0 && sectorBytes != sectorBytes_)) return false;
  if (!data.empty() && data.size() != sectorBytes) return false;
  if (placed_.size() >= kMaxSectors || data_.size() + data.size() > kMaxUnpackedBytes) return false;
  sectorBytes_ = sectorBytes;
  placed_.push_back({cylinder, head, id, data.empty() ? SIZE_MAX : data_.size(), good && !data.empty()});
  data_.insert(data_.end(), data.begin(), data.end());
  return true;
}

bool SectorPlacer::layOut(SectorImage& image) const {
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
  image.sectorBytes = sectorBytes_;
  image.bytes.assign(sectors * sectorBytes_, 0);
  image.readable.assign(sectors, 0);
  std::vector<uint8_t> taken(sectors, 0);
  for (const Placed& p : placed_) {
    const uint64_t at = (uint64_t{p.cylinder} * heads + p.head) * perTrack + (p.id - firstId);
    if (taken[at] && (image.readable[at] || !p.good)) continue;  // the first good copy stays
    taken[at] = 1;
    image.readable[at] = p.good ? 1 : 0;
    if (p.data != SIZE_MAX)
      std::memcpy(image.bytes.data() + at * sectorBytes_, data_.data() + p.data, sectorBytes_);
  }
  return true;
}

Status SectorImageMedium::read(uint64_t offset, std::span<uint8_t> out) {
  if (!insideMedium(offset, out.size(), size())) return unreadableSector();
  if (out.empty()) return Status::ok();
  const uint64_t bytes = image_.sectorBytes;
  for (uint64_t s = offset / bytes; s <= (offset + out.size() - 1) / bytes; ++s)
    if (!image_.readable[s]) return unreadableSector();
  std::memcpy(out.data(), image_.bytes.data() + offset, out.size());
  return Status::ok();
}

}  // namespace dk::fat

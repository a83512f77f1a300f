#include "image_disk_builder.h"

#include <algorithm>
#include <map>

#include "diskette/image_disk.h"

namespace dk::fat {

namespace {

constexpr uint32_t kSector = 512;
constexpr uint8_t kSizeCode512 = 2;
constexpr uint8_t kMode250kMfm = 5;  // double density
constexpr uint8_t kMode500kMfm = 3;  // high density

}  // namespace

std::vector<uint8_t> sectorOrder(uint32_t n, uint32_t step) {
  std::vector<uint8_t> order(n, 0);
  uint32_t at = 0;
  for (uint32_t id = 1; id <= n; ++id) {
    while (order[at] != 0) at = (at + 1) % n;
    order[at] = static_cast<uint8_t>(id);
    at = (at + std::max(step, 1u)) % n;
  }
  return order;
}

std::optional<std::pair<uint32_t, uint32_t>> standardGeometry(uint64_t imageBytes) {
  static constexpr struct {
    uint64_t kilobytes;
    uint32_t sectorsPerTrack, heads;
  } kFormats[] = {{160, 8, 1}, {180, 9, 1},   {320, 8, 2},   {360, 9, 2},
                  {720, 9, 2}, {1200, 15, 2}, {1440, 18, 2}, {2880, 36, 2}};
  for (const auto& f : kFormats)
    if (imageBytes == f.kilobytes * 1024) return std::make_pair(f.sectorsPerTrack, f.heads);
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> imageDiskTwin(std::span<const uint8_t> raw,
                                                  const ImageDiskTwinOptions& o) {
  uint32_t spt = o.sectorsPerTrack, heads = o.heads;
  if (spt == 0 || heads == 0) {
    const auto standard = standardGeometry(raw.size());
    if (!standard) return std::nullopt;
    spt = standard->first;
    heads = standard->second;
  }
  const uint64_t trackBytes = static_cast<uint64_t>(spt) * kSector;
  if (spt > 255 || heads > 2 || raw.empty() || raw.size() % (trackBytes * heads) != 0) return std::nullopt;
  const uint32_t cylinders = static_cast<uint32_t>(raw.size() / (trackBytes * heads));
  if (cylinders > 256) return std::nullopt;
  const std::map<uint32_t, uint8_t> marks(o.marks.begin(), o.marks.end());

  std::string header = "IMD 1.18: 14/02/1986 10:30:42\r\n" + o.comment;
  std::vector<uint8_t> out(header.begin(), header.end());
  out.push_back(imd::kHeaderEnd);
  const std::vector<uint8_t> order = sectorOrder(spt, o.interleave);
  std::vector<std::pair<uint32_t, uint32_t>> tracks;
  for (uint32_t c = 0; c < cylinders; ++c)
    for (uint32_t h = 0; h < heads; ++h) tracks.emplace_back(c, h);
  if (o.tracksHeadFirst)
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

  for (const auto& [c, h] : tracks) {
    out.push_back(spt >= 15 ? kMode500kMfm : kMode250kMfm);
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(h | (o.cylinderMaps ? imd::kCylinderMapFlag : 0) |
                                       (o.headMaps ? imd::kHeadMapFlag : 0)));
    out.push_back(static_cast<uint8_t>(spt));
    out.push_back(kSizeCode512);
    out.insert(out.end(), order.begin(), order.end());
    if (o.cylinderMaps) out.insert(out.end(), spt, static_cast<uint8_t>(c));
    if (o.headMaps) out.insert(out.end(), spt, static_cast<uint8_t>(h));
    for (uint8_t id : order) {
      const uint32_t logical = (c * heads + h) * spt + (id - 1u);
      const auto sector = raw.subspan(static_cast<size_t>(logical) * kSector, kSector);
      const auto mark = marks.find(logical);
      uint8_t type = mark == marks.end() ? imd::kNormal : mark->second;
      if (type == imd::kUnavailable) {
        out.push_back(type);
        continue;
      }
      const bool uniform =
          std::all_of(sector.begin(), sector.end(), [&](uint8_t b) { return b == sector[0]; });
      if (o.compress && uniform && !imd::compressed(type)) {
        out.push_back(static_cast<uint8_t>(type + 1));
        out.push_back(sector[0]);
      } else {
        out.push_back(type);
        out.insert(out.end(), sector.begin(), sector.end());
      }
    }
  }
  return out;
}

}  // namespace dk::fat

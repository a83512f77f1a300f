/*
 * Turns the first sector of a medium into a checked geometry, then loads the root directory that
 * geometry locates. The parameter block is tried first; when it is refused, the first bytes of the
 * FAT and the exact medium size may still select a fixed DOS 1.x layout. Both routes end in the
 * same layout check, which computes the cluster count and from it the FAT width.
 */
#include "diskette/fat_volume.h"

#include <cstring>

#include "diskette/fat_layout.h"

namespace dk::fat {

namespace {

// Subtracting 1 flips the lowest set bit and those below it, so the AND is zero when just one bit
// was set. Zero is excluded by hand, which also keeps it out of the later divisions.
bool powerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

constexpr uint32_t kMaxFat12Clusters = 4084;
constexpr uint32_t kMaxFat16Clusters = 65524;

// Checks the derived layout of `g` (filled from a parameter block or a DOS 1.x
// table) and completes its cluster count and FAT type.
bool completeGeometry(Geometry& g, uint64_t mediumSize) {
  if (g.totalSectors == 0) return false;
  if (static_cast<uint64_t>(g.totalSectors) * g.bytesPerSector > mediumSize) return false;
  const uint64_t rootSectors = (g.rootBytes() + g.bytesPerSector - 1) / g.bytesPerSector;
  const uint64_t firstData = g.rootOffset() / g.bytesPerSector + rootSectors;
  if (firstData >= g.totalSectors) return false;
  // For 1.44 MB the root starts at sector 19 and takes 14 sectors (224 * 32 / 512), so data starts
  // at 33 and 2880 - 33 leaves 2847 clusters of one sector. A remainder too small for a whole
  // cluster is dropped.
  g.clusterCount = static_cast<uint32_t>((g.totalSectors - firstData) / g.sectorsPerCluster);
  if (g.clusterCount == 0 || g.clusterCount > kMaxFat16Clusters) return false;
  // The width follows from the count alone: 4084 clusters still mean 12-bit entries, 4085 mean
  // 16-bit ones.
  g.fat16 = g.clusterCount > kMaxFat12Clusters;
  // The FAT must have room for an entry per cluster plus the two reserved ones.
  const uint64_t fatBits = static_cast<uint64_t>(g.sectorsPerFat) * g.bytesPerSector * 8;
  return fatBits >= (static_cast<uint64_t>(g.clusterCount) + 2) * (g.fat16 ? 16 : 12);
}

bool validMedia(uint8_t media) { return media == 0xF0 || media >= 0xF8; }

}  // namespace

std::optional<Geometry> parseParameterBlock(std::span<const uint8_t> boot, uint64_t mediumSize) {
  if (boot.size() < kBootSectorBytes) return std::nullopt;
  const uint8_t* b = boot.data();
  if (b[bpb::kJump] != 0xEB && b[bpb::kJump] != 0xE9) return std::nullopt;
  Geometry g;
  g.bytesPerSector = get16(b + bpb::kBytesPerSector);
  g.sectorsPerCluster = b[bpb::kSectorsPerCluster];
  g.reservedSectors = get16(b + bpb::kReservedSectors);
  g.fatCount = b[bpb::kFatCount];
  g.rootEntries = get16(b + bpb::kRootEntries);
  g.totalSectors = get16(b + bpb::kTotalSectors16);
  if (g.totalSectors == 0) g.totalSectors = get32(b + bpb::kTotalSectors32);
  g.media = b[bpb::kMedia];
  g.sectorsPerFat = get16(b + bpb::kSectorsPerFat);
  g.hasParameterBlock = true;
  // These range checks must precede completeGeometry, which divides by both the sector size and
  // the cluster size.
  if (!powerOfTwo(g.bytesPerSector) || g.bytesPerSector < 128 || g.bytesPerSector > 4096) return std::nullopt;
  if (!powerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128) return std::nullopt;
  if (g.reservedSectors == 0) return std::nullopt;
  if (g.fatCount == 0 || g.fatCount > 4) return std::nullopt;
  if (g.rootEntries == 0 || g.sectorsPerFat == 0) return std::nullopt;
  if (!validMedia(g.media)) return std::nullopt;
  if (!completeGeometry(g, mediumSize)) return std::nullopt;
  return g;
}

std::optional<Geometry> dos1Geometry(uint8_t fatMedia, uint64_t mediumSize) {
  struct Dos1Format {
    uint8_t media;
    uint32_t sectorsPerCluster, sectorsPerFat, rootEntries, totalSectors;
  };
  static constexpr Dos1Format kFormats[] = {
      {0xFE, 1, 1, 64, 320},   // 160K: one side, 8 sectors a track
      {0xFC, 1, 2, 64, 360},   // 180K: one side, 9 sectors a track
      {0xFF, 2, 1, 112, 640},  // 320K: two sides, 8 sectors a track
      {0xFD, 2, 2, 112, 720},  // 360K: two sides, 9 sectors a track
  };
  for (const Dos1Format& f : kFormats) {
    // The size must match to the byte: 0xFE is accepted with 320 * 512 = 163,840 bytes and no
    // other length.
    if (f.media != fatMedia || mediumSize != static_cast<uint64_t>(f.totalSectors) * 512) continue;
    Geometry g;
    g.bytesPerSector = 512;
    g.sectorsPerCluster = f.sectorsPerCluster;
    g.reservedSectors = 1;
    g.fatCount = 2;
    g.sectorsPerFat = f.sectorsPerFat;
    g.rootEntries = f.rootEntries;
    g.totalSectors = f.totalSectors;
    g.media = f.media;
    g.hasParameterBlock = false;
    if (!completeGeometry(g, mediumSize)) return std::nullopt;
    return g;
  }
  return std::nullopt;
}

Status notFatVolume() { return Status::refused(Status::Code::NotFat, "not a FAT12/FAT16 diskette image"); }

Status readVolume(Medium& medium, Volume& volume) {
  const uint64_t size = medium.size();
  if (size < kBootSectorBytes) return notFatVolume();
  std::vector<uint8_t> boot(kBootSectorBytes);
  if (Status r = medium.read(0, boot); !r.isOk()) return r;
  std::optional<Geometry> g = parseParameterBlock(boot, size);
  // The extra 3 bytes keep the read of the FAT's start, right after the boot sector, inside the
  // medium.
  if (!g && size >= kBootSectorBytes + 3) {
    // No parameter block: a DOS 1.x diskette names its format in the FAT's first byte.
    uint8_t fatStart[3];
    if (Status r = medium.read(kBootSectorBytes, fatStart); !r.isOk()) return r;
    if (fatStart[1] == 0xFF && fatStart[2] == 0xFF) g = dos1Geometry(fatStart[0], size);
  }
  if (!g) return notFatVolume();
  // completeGeometry has placed the end of the root before the volume's last sector, and the
  // volume within the medium, so this read cannot run past the end.
  std::vector<uint8_t> root(g->rootBytes());
  if (Status r = medium.read(g->rootOffset(), root); !r.isOk()) return r;
  volume.geometry = *g;
  volume.bootSector = std::move(boot);
  volume.root = std::move(root);
  return Status::ok();
}

}  // namespace dk::fat

#pragma once
// A diskette held in memory as its sectors in logical order, some of which
// may be missing or bad: what a TeleDisk or CopyQM file, or a packed image,
// becomes once it is read. Such a diskette is never written: every write is
// refused as to a write-protected diskette.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "diskette/medium.h"

namespace dk::fat {

// The largest diskette view any of these files may describe, and the most
// bytes a file or member is unpacked to: far above a 2.88M diskette.
constexpr uint64_t kMaxUnpackedBytes = 16u << 20;

struct SectorImage {
  uint32_t sectorBytes = 512;
  std::vector<uint8_t> bytes;     // every sector, in logical order; size is a multiple of sectorBytes
  std::vector<uint8_t> readable;  // per sector: 1 it holds good data, 0 missing or read with an error

  uint64_t sectors() const { return readable.size(); }
};

// Places sector (cylinder, head, id) of a diskette whose tracks hold the ids
// firstId..lastId: ((cylinder * heads + head) * (lastId - firstId + 1) + id -
// firstId). Collects the sectors of a file in any order, then lays them out.
// Where each sector of the view reads from: the number of the sector kept
// with data (counted in the order kept) whose bytes it holds, or kMissing
// when it is missing or was read with an error.
struct SectorLayout {
  static constexpr uint32_t kMissing = UINT32_MAX;
  uint32_t sectorBytes = 0;
  std::vector<uint32_t> source;  // per sector, in logical order

  uint64_t size() const { return uint64_t{sectorBytes} * source.size(); }
};

class SectorPlacer {
 public:
  // Keeps a sector (without `hasData` it is missing); the first readable
  // copy of a sector named twice wins. False when its size differs from the
  // sectors kept before, or the sectors kept pass kMaxUnpackedBytes or
  // kMaxSectors.
  bool add(uint32_t cylinder, uint32_t head, uint32_t id, uint32_t sectorBytes, bool hasData, bool good);
  // Lays the sectors out; false when none was kept or the view would pass
  // kMaxUnpackedBytes. Sectors no track holds are missing.
  bool layOut(SectorLayout& layout) const;

  static constexpr size_t kMaxSectors = 65536;

 private:
  struct Placed {
    uint32_t cylinder, head, id;
    bool hasData, good;
  };
  uint32_t sectorBytes_ = 0;
  uint64_t dataBytes_ = 0;
  std::vector<Placed> placed_;
};

class SectorImageMedium : public Medium {
 public:
  explicit SectorImageMedium(SectorImage image) : image_(std::move(image)) {}
  uint64_t size() const override { return image_.bytes.size(); }
  // DeviceIo where the range touches a sector that is missing or bad.
  Status read(uint64_t offset, std::span<uint8_t> out) override;

 private:
  SectorImage image_;
};

}  // namespace dk::fat

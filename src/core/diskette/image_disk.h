#pragma once
// ImageDisk (.IMD) diskette images, seen as the same sector view a raw image
// gives: sector (cylinder, head, id) at ((cylinder * heads + head) *
// sectorsPerTrack + id - firstId) * sectorBytes, whatever order the file
// stores tracks and sectors in. The file's bytes are untrusted: every count
// and offset is checked, and a file that does not add up is no medium.
//
// The file, as stored files depend on it: an ASCII header "IMD v.vv: date
// time" and a comment, ended by 0x1A; then one record per track: mode (0-5),
// cylinder, head (bit 7: a sector cylinder map follows, bit 6: a sector head
// map follows), sector count, sector size code (0-6: 128 << code bytes; 0xFF:
// a table of 16-bit little-endian sizes follows the maps), the sector
// numbering map (one id a sector, in the order the data records follow), the
// optional maps, then one data record a sector: a type byte and its data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "diskette/medium.h"

namespace dk::fat {

// The type byte of a sector data record.
namespace imd {
constexpr uint8_t kUnavailable = 0;  // could not be read: no data follows
constexpr uint8_t kNormal = 1;       // sector size bytes follow
constexpr uint8_t kCompressed = 2;   // one byte follows: every byte of the sector has that value
constexpr uint8_t kDeleted = 3;      // normal, with a deleted-data address mark
constexpr uint8_t kDeletedCompressed = 4;
constexpr uint8_t kError = 5;  // normal, read with a data error
constexpr uint8_t kErrorCompressed = 6;
constexpr uint8_t kErrorDeleted = 7;
constexpr uint8_t kErrorDeletedCompressed = 8;
constexpr uint8_t kHeaderEnd = 0x1A;
constexpr uint8_t kCylinderMapFlag = 0x80;
constexpr uint8_t kHeadMapFlag = 0x40;
constexpr uint8_t kSizeTableCode = 0xFF;

constexpr bool compressed(uint8_t type) { return type != kUnavailable && type % 2 == 0; }
// Whether the sector reads as good data (no error flag, not unavailable).
constexpr bool readable(uint8_t type) { return type >= kNormal && type <= kDeletedCompressed; }
}  // namespace imd

// Whether the bytes start as an ImageDisk file does ("IMD ").
bool looksLikeImageDisk(std::span<const uint8_t> start);

struct ImageDiskSector {
  uint8_t type = imd::kUnavailable;
  size_t record = 0;  // offset of the type byte in the file
};

struct ImageDiskLayout {
  uint32_t sectorBytes = 0;
  uint32_t cylinders = 0, heads = 0, sectorsPerTrack = 0;
  uint32_t firstId = 0;
  // Per logical sector, an index into `sectors`, or -1 where the file holds none.
  std::vector<int32_t> slots;
  std::vector<ImageDiskSector> sectors;

  uint64_t size() const { return static_cast<uint64_t>(slots.size()) * sectorBytes; }
};

// The layout of an ImageDisk file; nullopt when it is truncated or malformed,
// holds no sector, mixes sector sizes, or names one track or sector twice.
// `maxBytes` bounds the sector view it may describe.
std::optional<ImageDiskLayout> parseImageDisk(std::span<const uint8_t> file, uint64_t maxBytes = 64u << 20);

// An ImageDisk file held in memory, read and written through the sector
// view. Sectors that are unavailable or were read with a data error fail to
// read, as the drive reported them, and are never written. A write to a
// compressed sector keeps it compressed where the sector stays one value, and
// otherwise stores it expanded: the file then grows, and must be written
// whole (layoutChanged()).
class ImageDiskMedium : public Medium {
 public:
  // nullptr when the bytes are no ImageDisk file.
  static std::unique_ptr<ImageDiskMedium> open(std::vector<uint8_t> file);

  uint64_t size() const override { return layout_.size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override;
  Status canWrite(uint64_t offset, uint64_t length) const override;
  Status write(uint64_t offset, std::span<const uint8_t> bytes) override;

  // The file as it now stands.
  const std::vector<uint8_t>& file() const { return file_; }
  const ImageDiskLayout& layout() const { return layout_; }
  // Whether a sector was expanded since the last markStored().
  bool layoutChanged() const { return layoutChanged_; }
  // The file ranges {offset, length} changed in place since the last
  // markStored() (meaningful while the layout has not changed).
  const std::vector<std::pair<size_t, size_t>>& changedRanges() const { return changed_; }
  void markStored() {
    layoutChanged_ = false;
    changed_.clear();
  }

 private:
  ImageDiskMedium(std::vector<uint8_t> file, ImageDiskLayout layout)
      : file_(std::move(file)), layout_(std::move(layout)) {}
  Status writeSector(uint64_t sector, size_t within, std::span<const uint8_t> bytes);

  std::vector<uint8_t> file_;
  ImageDiskLayout layout_;
  bool layoutChanged_ = false;
  std::vector<std::pair<size_t, size_t>> changed_;
};

}  // namespace dk::fat

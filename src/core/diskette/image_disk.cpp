/*
 * Turns the bytes of an ImageDisk file into a table of logical sectors and serves reads and writes
 * through that table. Parsing first walks the track records and collects sectors with their
 * addresses, then works out the geometry and gives each sector its slot. The medium keeps the file
 * bytes beside a layout of offsets into them, so the two must change together. A read goes from
 * byte offset to slot to data record; a write has its whole range checked by canWrite before
 * writeSector changes one sector at a time. Expanding a compressed sector shifts the records after
 * it, so the layout is then parsed again.
 */
#include "diskette/image_disk.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace dk::fat {

bool looksLikeImageDisk(std::span<const uint8_t> start) {
  return start.size() >= 4 && std::memcmp(start.data(), "IMD ", 4) == 0;
}

namespace {

constexpr uint8_t kMaxMode = 5;
// The largest code stands for 128 << 6 = 8192 bytes; other sizes need the size table.
constexpr uint8_t kMaxSizeCode = 6;

// Reads the file from front to back; every take checks that the bytes are there.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> b) : b_(b) {}
  bool atEnd() const { return at_ == b_.size(); }
  size_t at() const { return at_; }
  // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + n could for a huge n.
  // A refused skip leaves the position alone.
  bool skip(size_t n) {
    if (n > b_.size() - at_) return false;
    at_ += n;
    return true;
  }
  bool byte(uint8_t& v) {
    if (at_ >= b_.size()) return false;
    v = b_[at_++];
    return true;
  }
  // Sets ok to false on failure and never to true, so one flag can gather several takes. The
  // caller must start it at true and test it before indexing the span, which is empty after a
  // failure.
  std::span<const uint8_t> take(size_t n, bool& ok) {
    if (n > b_.size() - at_) {
      ok = false;
      return {};
    }
    auto s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> b_;
  size_t at_ = 0;
};

// A sector with its address on the disk. Its slot depends on the highest cylinder, head and id,
// known only once the whole file has been walked.
struct PlacedSector {
  uint32_t cylinder, head, id;
  ImageDiskSector sector;
};

}  // namespace

std::optional<ImageDiskLayout> parseImageDisk(std::span<const uint8_t> file, uint64_t maxBytes) {
  if (!looksLikeImageDisk(file)) return std::nullopt;
  // The first 0x1A ends the header, so the comment text cannot contain one.
  const auto headerEnd = std::find(file.begin(), file.end(), imd::kHeaderEnd);
  if (headerEnd == file.end()) return std::nullopt;
  Cursor c(file);
  c.skip(static_cast<size_t>(headerEnd - file.begin()) + 1);

  uint32_t sectorBytes = 0;
  std::vector<PlacedSector> placed;
  std::set<std::pair<uint32_t, uint32_t>> tracks;
  while (!c.atEnd()) {
    uint8_t mode, cylinder, head, count, sizeCode;
    if (!c.byte(mode) || !c.byte(cylinder) || !c.byte(head) || !c.byte(count) || !c.byte(sizeCode))
      return std::nullopt;
    // The map flags are taken off before the head is checked: 0xC1 is head 1 with both maps. Any
    // other high bit stays in, so 0x20 is read as head 32 and refused.
    const uint8_t flags = head & (imd::kCylinderMapFlag | imd::kHeadMapFlag);
    head &= static_cast<uint8_t>(~flags);
    if (mode > kMaxMode || head > 1) return std::nullopt;
    if (sizeCode > kMaxSizeCode && sizeCode != imd::kSizeTableCode) return std::nullopt;
    if (!tracks.insert({cylinder, head}).second) return std::nullopt;  // the same track twice
    bool ok = true;
    const std::span<const uint8_t> ids = c.take(count, ok);
    // The maps are stepped over unread; a sector's place comes from the track header and the id
    // list alone.
    if ((flags & imd::kCylinderMapFlag) && !c.skip(count)) return std::nullopt;
    if ((flags & imd::kHeadMapFlag) && !c.skip(count)) return std::nullopt;
    std::vector<uint32_t> sizes(count, sizeCode <= kMaxSizeCode ? 128u << sizeCode : 0u);
    if (sizeCode == imd::kSizeTableCode) {
      const std::span<const uint8_t> table = c.take(size_t{2} * count, ok);
      // Sizes are little-endian: bytes 0x00 0x02 give 512. Testing ok keeps the loop off an empty
      // table.
      for (size_t i = 0; ok && i < count; ++i)
        sizes[i] = static_cast<uint32_t>(table[2 * i] | (table[2 * i + 1] << 8));
    }
    if (!ok) return std::nullopt;
    std::set<uint8_t> seen;
    for (size_t i = 0; i < count; ++i) {
      if (!seen.insert(ids[i]).second) return std::nullopt;  // one sector id twice in a track
      // sectorBytes lives outside the track loop, so a size must match across the whole file; 0
      // means no sector has been seen yet.
      if (sizes[i] == 0 || (sectorBytes != 0 && sizes[i] != sectorBytes)) return std::nullopt;
      sectorBytes = sizes[i];
      PlacedSector p{cylinder, head, ids[i], {}};
      // Taken before the type byte is read, so record points at that byte and the data starts one
      // further on.
      p.sector.record = c.at();
      if (!c.byte(p.sector.type) || p.sector.type > imd::kErrorDeletedCompressed) return std::nullopt;
      if (p.sector.type != imd::kUnavailable && !c.skip(imd::compressed(p.sector.type) ? 1 : sizes[i]))
        return std::nullopt;
      placed.push_back(p);
    }
  }
  // A track may declare no sectors, so a file can have track records and still end up here with
  // nothing placed.
  if (placed.empty()) return std::nullopt;

  ImageDiskLayout layout;
  layout.sectorBytes = sectorBytes;
  uint32_t lastId = 0;
  // Ids are single bytes, so 255 is a start that any id can match or lower.
  layout.firstId = 255;
  for (const PlacedSector& p : placed) {
    layout.cylinders = std::max(layout.cylinders, p.cylinder + 1);
    layout.heads = std::max(layout.heads, p.head + 1);
    layout.firstId = std::min(layout.firstId, p.id);
    lastId = std::max(lastId, p.id);
  }
  // Gaps count: ids 1, 2 and 5 make five sectors a track, with ids 3 and 4 left at -1.
  layout.sectorsPerTrack = lastId - layout.firstId + 1;
  const uint64_t slots = static_cast<uint64_t>(layout.cylinders) * layout.heads * layout.sectorsPerTrack;
  // Checked before the slots are allocated. Sums are in 64 bits because 131,072 slots of 65,535
  // bytes would overflow 32.
  if (slots * sectorBytes > maxBytes) return std::nullopt;
  layout.slots.assign(slots, -1);
  for (const PlacedSector& p : placed) {
    // With two heads, nine sectors and first id 1, cylinder 1, head 0, id 3 lands in slot (1 * 2 +
    // 0) * 9 + 2 = 20. No two sectors share a slot, since repeated tracks and ids were refused.
    const uint64_t at = (static_cast<uint64_t>(p.cylinder) * layout.heads + p.head) * layout.sectorsPerTrack +
                        (p.id - layout.firstId);
    layout.slots[at] = static_cast<int32_t>(layout.sectors.size());
    layout.sectors.push_back(p.sector);
  }
  return layout;
}

std::unique_ptr<ImageDiskMedium> ImageDiskMedium::open(std::vector<uint8_t> file) {
  std::optional<ImageDiskLayout> layout = parseImageDisk(file);
  if (!layout) return nullptr;
  // The layout holds offsets, not pointers, so it stays valid when the file bytes are moved in.
  return std::unique_ptr<ImageDiskMedium>(new ImageDiskMedium(std::move(file), std::move(*layout)));
}

Status ImageDiskMedium::read(uint64_t offset, std::span<uint8_t> out) {
  if (!insideMedium(offset, out.size(), size())) return unreadableSector();
  const uint32_t bytes = layout_.sectorBytes;
  size_t done = 0;
  while (done < out.size()) {
    const uint64_t at = offset + done;
    const int32_t index = layout_.slots[at / bytes];
    if (index < 0) return unreadableSector();
    const ImageDiskSector& s = layout_.sectors[static_cast<size_t>(index)];
    if (!imd::readable(s.type)) return unreadableSector();
    const size_t within = static_cast<size_t>(at % bytes);
    // Each round stops at a sector's end: four bytes from offset 510 are read as two and two. If a
    // later sector fails, out keeps what was already copied.
    const size_t n = std::min<size_t>(bytes - within, out.size() - done);
    if (imd::compressed(s.type))
      std::memset(out.data() + done, file_[s.record + 1], n);
    else
      std::memcpy(out.data() + done, file_.data() + s.record + 1 + within, n);
    done += n;
  }
  return Status::ok();
}

Status ImageDiskMedium::canWrite(uint64_t offset, uint64_t length) const {
  if (!insideMedium(offset, length, size()))
    return Status::fileFailure(FileError::DeviceIo, "the write passes the end of the diskette");
  const uint32_t bytes = layout_.sectorBytes;
  // The length test keeps offset + length - 1 from being evaluated for an empty write, where it
  // could wrap.
  for (uint64_t sector = offset / bytes; length > 0 && sector <= (offset + length - 1) / bytes; ++sector) {
    const int32_t index = layout_.slots[sector];
    if (index < 0 || !imd::readable(layout_.sectors[static_cast<size_t>(index)].type))
      return Status::fileFailure(FileError::Unstorable,
                                 "sector " + std::to_string(sector) + " of the ImageDisk file holds no data");
  }
  return Status::ok();
}

Status ImageDiskMedium::write(uint64_t offset, std::span<const uint8_t> bytes) {
  // The whole range is checked first, so a refused write leaves no sector half changed.
  if (Status can = canWrite(offset, bytes.size()); !can.isOk()) return can;
  const uint32_t sectorBytes = layout_.sectorBytes;
  size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t at = offset + done;
    const size_t within = static_cast<size_t>(at % sectorBytes);
    const size_t n = std::min<size_t>(sectorBytes - within, bytes.size() - done);
    if (Status w = writeSector(at / sectorBytes, within, bytes.subspan(done, n)); !w.isOk()) return w;
    done += n;
  }
  return Status::ok();
}

// Needs a sector that canWrite has passed, because slot -1 would index out of range, and bytes
// that stay inside that sector.
Status ImageDiskMedium::writeSector(uint64_t sector, size_t within, std::span<const uint8_t> bytes) {
  ImageDiskSector& s = layout_.sectors[static_cast<size_t>(layout_.slots[sector])];
  const size_t data = s.record + 1;
  if (s.type == imd::kDeleted || s.type == imd::kDeletedCompressed) {
    // A sector written anew carries a normal data address mark.
    s.type = static_cast<uint8_t>(s.type - 2);
    file_[s.record] = s.type;
    changed_.emplace_back(s.record, 1);
  }
  if (!imd::compressed(s.type)) {
    std::memcpy(file_.data() + data + within, bytes.data(), bytes.size());
    changed_.emplace_back(data + within, bytes.size());
    return Status::ok();
  }
  const uint8_t fill = file_[data];
  std::vector<uint8_t> content(layout_.sectorBytes, fill);
  std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(within));
  // Compared with the first byte of the new content, not the old fill, so a full overwrite with
  // another single value also stays compressed.
  if (std::all_of(content.begin(), content.end(), [&](uint8_t b) { return b == content[0]; })) {
    // Still one value: the sector stays compressed, its value changed in place.
    file_[data] = content[0];
    changed_.emplace_back(data, 1);
    return Status::ok();
  }
  // Stored expanded: the record becomes its uncompressed twin and the rest
  // of the file moves on by the sector's size less one byte.
  file_[s.record] = static_cast<uint8_t>(s.type - 1);
  file_.erase(file_.begin() + static_cast<std::ptrdiff_t>(data));
  // One byte goes out and a whole sector comes in: 511 bytes more for a 512-byte sector.
  file_.insert(file_.begin() + static_cast<std::ptrdiff_t>(data), content.begin(), content.end());
  std::optional<ImageDiskLayout> layout = parseImageDisk(file_, UINT64_MAX);
  if (!layout)  // cannot happen: the same records, one expanded
    return Status::fileFailure(FileError::DeviceIo, "the ImageDisk file no longer reads back");
  // Replaces the sectors that s refers to, so s must not be used after this.
  layout_ = std::move(*layout);
  layoutChanged_ = true;
  return Status::ok();
}

}  // namespace dk::fat

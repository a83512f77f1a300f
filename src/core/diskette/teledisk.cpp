#include "diskette/teledisk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diskette/lzss_huffman.h"

namespace dk::fat {

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kCommentHeaderBytes = 10;
constexpr uint8_t kCommentFlag = 0x80;
constexpr uint8_t kEndOfTracks = 0xFF;
constexpr uint8_t kMaxSizeCode = 6;
constexpr uint8_t kCrcError = 0x02;
constexpr uint8_t kNoData = 0x10 | 0x20;
constexpr uint8_t kNoIdField = 0x40;

// Reads from front to back; every take checks that the bytes are there.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  bool byte(uint8_t& v) {
    if (at_ >= b_.size()) return false;
    v = b_[at_++];
    return true;
  }
  bool word(uint16_t& v) {
    if (b_.size() - at_ < 2) return false;
    v = static_cast<uint16_t>(b_[at_] | (b_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool take(size_t n, std::span<const uint8_t>& out) {
    if (n > b_.size() - at_) return false;
    out = b_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool atEnd() const { return at_ == b_.size(); }

 private:
  std::span<const uint8_t> b_;
  size_t at_ = 0;
};

// Expands one sector's data block into `out` (sectorBytes long), or with
// `out` null only sees whether it would; false when the block does not make
// exactly one sector.
bool expandSector(uint8_t method, std::span<const uint8_t> block, size_t sectorBytes, uint8_t* out) {
  Reader in(block);
  size_t made = 0;
  // `bytes` repeated `times` times at `made`, where they fit: one copy, then
  // what is there so far copied behind itself (a run of a 2-byte pattern
  // takes a few copies, not one for each pair).
  auto repeat = [&](std::span<const uint8_t> bytes, size_t times) {
    const size_t total = bytes.size() * times;
    if (total > sectorBytes - made) return false;
    if (total == 0) return true;
    if (out != nullptr) {
      uint8_t* at = out + made;
      std::memcpy(at, bytes.data(), bytes.size());
      for (size_t done = bytes.size(); done < total; done *= 2)
        std::memcpy(at + done, at, std::min(done, total - done));
    }
    made += total;
    return true;
  };
  switch (method) {
    case 0: {
      std::span<const uint8_t> raw;
      return in.take(sectorBytes, raw) && repeat(raw, 1);
    }
    case 1:
      while (made < sectorBytes) {
        uint16_t count;
        std::span<const uint8_t> pattern;
        if (!in.word(count) || !in.take(2, pattern) || !repeat(pattern, count)) return false;
      }
      return true;
    case 2:
      while (made < sectorBytes) {
        uint8_t kind, n;
        std::span<const uint8_t> bytes;
        if (!in.byte(kind) || !in.byte(n)) return false;
        const size_t length = kind == 0 ? n : size_t{kind} * 2;
        if (!in.take(length, bytes) || !repeat(bytes, kind == 0 ? 1 : n)) return false;
      }
      return true;
    default:
      return false;
  }
}

// A sector's data block: its method and where its bytes stand in the bytes
// the diskette keeps.
struct DataBlock {
  uint8_t method;
  size_t offset, length;
};

// The diskette: the bytes the blocks stand in, and which block each sector reads.
class TeleDiskMedium : public Medium {
 public:
  TeleDiskMedium(std::vector<uint8_t> bytes, std::vector<DataBlock> blocks, SectorLayout layout)
      : bytes_(std::move(bytes)), blocks_(std::move(blocks)), layout_(std::move(layout)) {}
  uint64_t size() const override { return layout_.size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override {
    if (!insideMedium(offset, out.size(), size())) return unreadableSector();
    if (out.empty()) return Status::ok();
    const uint64_t sectorBytes = layout_.sectorBytes;
    const uint64_t first = offset / sectorBytes, last = (offset + out.size() - 1) / sectorBytes;
    for (uint64_t s = first; s <= last; ++s)
      if (layout_.source[s] == SectorLayout::kMissing) return unreadableSector();
    size_t done = 0;
    for (uint64_t s = first; s <= last; ++s) {
      const size_t from = s == first ? static_cast<size_t>(offset % sectorBytes) : 0;
      const size_t n = std::min(static_cast<size_t>(sectorBytes) - from, out.size() - done);
      const DataBlock& b = blocks_[layout_.source[s]];
      const std::span<const uint8_t> block(bytes_.data() + b.offset, b.length);
      if (from == 0 && n == sectorBytes) {
        if (!expandSector(b.method, block, n, out.data() + done)) return unreadableSector();
      } else {
        sector_.resize(sectorBytes);
        if (!expandSector(b.method, block, sectorBytes, sector_.data())) return unreadableSector();
        std::memcpy(out.data() + done, sector_.data() + from, n);
      }
      done += n;
    }
    return Status::ok();
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<DataBlock> blocks_;
  SectorLayout layout_;
  std::vector<uint8_t> sector_;  // a sector read in part
};

bool readComment(Reader& in, std::string& comment) {
  std::span<const uint8_t> header, text;
  if (!in.take(kCommentHeaderBytes, header)) return false;
  const size_t length = static_cast<size_t>(header[2] | (header[3] << 8));
  if (!in.take(length, text)) return false;
  for (uint8_t c : text) comment.push_back(c == 0 ? '\n' : static_cast<char>(c));
  while (!comment.empty() && comment.back() == '\n') comment.pop_back();
  return true;
}

// The sectors of the track list, each kept by `placer`, and its data block
// (in the order kept) in `blocks`, as an offset from `base`. Every block is
// looked through once here, to see that it makes one sector.
bool readTracks(Reader& in, const uint8_t* base, SectorPlacer& placer, std::vector<DataBlock>& blocks) {
  blocks.reserve(2880);  // a 1.44M diskette's sectors
  for (;;) {
    uint8_t count, cylinder, head, crc;
    if (!in.byte(count)) return false;  // truncated: no end of the track list
    if (count == kEndOfTracks) return true;
    if (!in.byte(cylinder) || !in.byte(head) || !in.byte(crc)) return false;
    for (uint8_t s = 0; s < count; ++s) {
      std::span<const uint8_t> h;
      if (!in.take(6, h)) return false;
      const uint8_t idCylinder = h[0], idHead = h[1], id = h[2], sizeCode = h[3], flags = h[4];
      if (sizeCode > kMaxSizeCode) return false;
      const uint32_t sectorBytes = 128u << sizeCode;
      const bool hasData = !(flags & kNoData);
      uint8_t method = 0;
      std::span<const uint8_t> block;
      if (hasData) {
        uint16_t blockBytes;
        if (!in.word(blockBytes) || blockBytes == 0 || !in.byte(method) || !in.take(blockBytes - 1u, block))
          return false;
        if (!expandSector(method, block, sectorBytes, nullptr)) return false;
      }
      if (flags & kNoIdField) continue;  // data the drive found outside any sector
      if (idHead > 1) return false;
      if (!placer.add(idCylinder, idHead, id, sectorBytes, hasData, !(flags & kCrcError))) return false;
      if (hasData) blocks.push_back({method, static_cast<size_t>(block.data() - base), block.size()});
    }
  }
}

}  // namespace

uint16_t teleDiskCrc(std::span<const uint8_t> bytes, uint16_t crc) {
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  return crc;
}

bool looksLikeTeleDisk(std::span<const uint8_t> start) {
  if (start.size() < kHeaderBytes) return false;
  const bool signature = (start[0] == 'T' && start[1] == 'D') || (start[0] == 't' && start[1] == 'd');
  return signature && teleDiskCrc(start.first(10)) == (start[10] | (start[11] << 8));
}

TeleDiskRead parseTeleDisk(std::vector<uint8_t> file) {
  TeleDiskRead r;
  if (!looksLikeTeleDisk(file)) return r;
  std::vector<uint8_t> unpacked;
  if (file[0] == 't') {
    // Reserved at about the size an unpacked diskette has, so that the
    // buffer seldom grows (and is copied) on the way.
    unpacked.reserve(
        std::min<size_t>(kMaxUnpackedBytes, std::max<size_t>(size_t{1} << 20, file.size() * 32)));
    const std::span<const uint8_t> packed(file.data() + kHeaderBytes, file.size() - kHeaderBytes);
    if (lzh::decode(packed, kMaxUnpackedBytes, unpacked) == lzh::Decoded::TooLarge) {
      r.status = TeleDiskStatus::TooLarge;
      return r;
    }
  }
  const bool advanced = file[0] == 't';
  const bool comment = (file[7] & kCommentFlag) != 0;
  std::vector<uint8_t> kept = advanced ? std::move(unpacked) : std::move(file);
  const size_t start = advanced ? 0 : kHeaderBytes;
  Reader in(std::span<const uint8_t>(kept).subspan(start));
  SectorPlacer placer;
  std::vector<DataBlock> blocks;
  SectorLayout layout;
  if (comment && !readComment(in, r.comment)) return r;
  if (!readTracks(in, kept.data(), placer, blocks) || !placer.layOut(layout)) return r;
  r.medium = std::make_unique<TeleDiskMedium>(std::move(kept), std::move(blocks), std::move(layout));
  r.status = TeleDiskStatus::Ok;
  return r;
}

}  // namespace dk::fat

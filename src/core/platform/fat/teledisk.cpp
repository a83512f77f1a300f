#include "platform/fat/teledisk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fat/lzss_huffman.h"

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

// Expands one sector's data block into `out` (the sector's bytes); false
// when the block does not make exactly one sector.
bool expandSector(uint8_t method, std::span<const uint8_t> block, std::span<uint8_t> out) {
  const size_t sectorBytes = out.size();
  Reader in(block);
  size_t made = 0;
  // `bytes` repeated `times` times at `made`, where they fit: one copy, then
  // what is there so far copied behind itself (a run of a 2-byte pattern
  // takes a few copies, not one for each pair).
  auto repeat = [&](std::span<const uint8_t> bytes, size_t times) {
    const size_t total = bytes.size() * times;
    if (total > sectorBytes - made) return false;
    if (total == 0) return true;
    uint8_t* at = out.data() + made;
    std::memcpy(at, bytes.data(), bytes.size());
    for (size_t done = bytes.size(); done < total; done *= 2)
      std::memcpy(at + done, at, std::min(done, total - done));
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

// A sector's data block as the file holds it.
struct DataBlock {
  uint8_t method;
  std::span<const uint8_t> block;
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

// The sectors of the track list, each kept by `placer` and its data block
// (in the order kept) in `blocks`: the data are expanded once, straight into
// their place, when the sectors are laid out.
bool readTracks(Reader& in, SectorPlacer& placer, std::vector<DataBlock>& blocks) {
  std::vector<uint8_t> aside;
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
      DataBlock data{};
      if (hasData) {
        uint16_t blockBytes;
        if (!in.word(blockBytes) || blockBytes == 0 || !in.byte(data.method) ||
            !in.take(blockBytes - 1u, data.block))
          return false;
      }
      if (flags & kNoIdField) {
        // Data the drive found outside any sector: checked, not kept.
        aside.resize(sectorBytes);
        if (hasData && !expandSector(data.method, data.block, aside)) return false;
        continue;
      }
      if (idHead > 1) return false;
      if (!placer.add(idCylinder, idHead, id, sectorBytes, hasData, !(flags & kCrcError))) return false;
      if (hasData) blocks.push_back(data);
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

TeleDiskRead parseTeleDisk(std::span<const uint8_t> file) {
  TeleDiskRead r;
  if (!looksLikeTeleDisk(file)) return r;
  std::span<const uint8_t> body = file.subspan(kHeaderBytes);
  std::vector<uint8_t> unpacked;
  if (file[0] == 't') {
    // Address space only: the pages are touched as the bytes come, and the
    // buffer never grows (nor is copied) on the way.
    unpacked.reserve(kMaxUnpackedBytes);
    if (lzh::decode(body, kMaxUnpackedBytes, unpacked) == lzh::Decoded::TooLarge) {
      r.status = TeleDiskStatus::TooLarge;
      return r;
    }
    body = unpacked;
  }
  Reader in(body);
  SectorPlacer placer;
  std::vector<DataBlock> blocks;
  if ((file[7] & kCommentFlag) && !readComment(in, r.comment)) return r;
  if (!readTracks(in, placer, blocks)) return r;
  const auto fill = [&blocks](size_t n, std::span<uint8_t> out) {
    return expandSector(blocks[n].method, blocks[n].block, out);
  };
  if (!placer.layOut(r.image, fill)) return r;
  r.status = TeleDiskStatus::Ok;
  return r;
}

}  // namespace dk::fat

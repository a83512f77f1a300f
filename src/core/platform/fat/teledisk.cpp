#include "platform/fat/teledisk.h"

#include <algorithm>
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

// Expands one sector's data block into `out` (sectorBytes long); false when
// the block does not make exactly one sector.
bool expandSector(uint8_t method, std::span<const uint8_t> block, size_t sectorBytes,
                  std::vector<uint8_t>& out) {
  out.resize(sectorBytes);
  Reader in(block);
  size_t made = 0;
  // `bytes` repeated `times` times at `made`, where they fit.
  auto repeat = [&](std::span<const uint8_t> bytes, size_t times) {
    if (bytes.size() * times > sectorBytes - made) return false;
    for (size_t i = 0; i < times; ++i, made += bytes.size())
      std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(made));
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

bool readComment(Reader& in, std::string& comment) {
  std::span<const uint8_t> header, text;
  if (!in.take(kCommentHeaderBytes, header)) return false;
  const size_t length = static_cast<size_t>(header[2] | (header[3] << 8));
  if (!in.take(length, text)) return false;
  for (uint8_t c : text) comment.push_back(c == 0 ? '\n' : static_cast<char>(c));
  while (!comment.empty() && comment.back() == '\n') comment.pop_back();
  return true;
}

bool readTracks(Reader& in, SectorPlacer& placer) {
  std::vector<uint8_t> data;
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
      data.clear();
      if (!(flags & kNoData)) {
        uint16_t blockBytes;
        uint8_t method;
        std::span<const uint8_t> block;
        if (!in.word(blockBytes) || blockBytes == 0 || !in.byte(method) || !in.take(blockBytes - 1u, block))
          return false;
        if (!expandSector(method, block, sectorBytes, data)) return false;
      }
      if (flags & kNoIdField) continue;  // data the drive found outside any sector
      if (idHead > 1) return false;
      if (!placer.add(idCylinder, idHead, id, sectorBytes, data, !(flags & kCrcError))) return false;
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
    if (lzh::decode(body, kMaxUnpackedBytes, unpacked) == lzh::Decoded::TooLarge) {
      r.status = TeleDiskStatus::TooLarge;
      return r;
    }
    body = unpacked;
  }
  Reader in(body);
  SectorPlacer placer;
  if ((file[7] & kCommentFlag) && !readComment(in, r.comment)) return r;
  if (!readTracks(in, placer) || !placer.layOut(r.image)) return r;
  r.status = TeleDiskStatus::Ok;
  return r;
}

}  // namespace dk::fat

/*
 * Recognizes a CopyQM file by its header and unpacks its run-length coded data into a SectorImage.
 * The geometry in the header fixes the size of the image first; the runs then fill it from the
 * front, and a sector counts as readable only where they filled it whole.
 */
#include "diskette/copyqm.h"

#include <cstring>
#include <numeric>

namespace dk::fat {

namespace {

constexpr size_t kHeaderBytes = 133;

uint32_t word(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

bool looksLikeCopyQm(std::span<const uint8_t> start) {
  if (start.size() < kHeaderBytes || start[0] != 'C' || start[1] != 'Q' || start[2] != 0x14) return false;
  const auto header = start.first(kHeaderBytes);
  return std::accumulate(header.begin(), header.end(), 0u) % 256 == 0;
}

CopyQmRead parseCopyQm(std::span<const uint8_t> file) {
  CopyQmRead r;
  // The result starts out Malformed, so each bare return below reports that.
  if (!looksLikeCopyQm(file)) return r;
  const uint32_t sectorBytes = word(file, 0x03), perTrack = word(file, 0x10), heads = word(file, 0x12);
  const uint32_t cylinders = file[0x5B];
  // A power of two shares no bit with the number below it: 512 & 511 is 0, but 500 & 499 is 496.
  if (sectorBytes < 128 || sectorBytes > 8192 || (sectorBytes & (sectorBytes - 1)) != 0) return r;
  if (perTrack == 0 || heads == 0 || heads > 2 || cylinders == 0) return r;
  const uint64_t sectors = uint64_t{cylinders} * heads * perTrack;
  if (sectors * sectorBytes > kMaxUnpackedBytes) {
    r.status = CopyQmStatus::TooLarge;
    return r;
  }
  const size_t commentBytes = word(file, 0x6F);
  if (commentBytes > file.size() - kHeaderBytes) return r;
  SectorImage& image = r.image;
  image.sectorBytes = sectorBytes;
  image.bytes.assign(sectors * sectorBytes, 0);
  size_t made = 0;
  for (size_t at = kHeaderBytes + commentBytes; at < file.size();) {
    if (file.size() - at < 2) return r;
    const int16_t n = static_cast<int16_t>(word(file, at));
    at += 2;
    // Widened before the sign is turned, so that -32768 gives 32768, which an int16_t cannot hold.
    const size_t length = n < 0 ? static_cast<size_t>(-static_cast<int32_t>(n)) : static_cast<size_t>(n);
    if (length > image.bytes.size() - made) return r;  // more than the diskette holds
    if (n < 0) {
      if (at >= file.size()) return r;
      std::memset(image.bytes.data() + made, file[at++], length);
    } else {
      if (length > file.size() - at) return r;
      std::memcpy(image.bytes.data() + made, file.data() + at, length);
      at += length;
    }
    made += length;
  }
  image.readable.assign(sectors, 0);
  // With 512-byte sectors and 1000 bytes made, only sector 0 is readable.
  for (uint64_t s = 0; s < sectors && (s + 1) * sectorBytes <= made; ++s) image.readable[s] = 1;
  if (made == 0) return r;
  r.status = CopyQmStatus::Ok;
  return r;
}

}  // namespace dk::fat

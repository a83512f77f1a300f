/*
 * Feeds a medium or a host file in offset order to one hasher, piece by piece. When a medium fails
 * a read, the pass stops without digests and goes over the failed piece again in 512-byte steps to
 * find where. The two image functions share that pass and differ in whether the stored bytes are
 * the medium's own or a span already in memory.
 */
#include "diskette/image_hashes.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

namespace dk::fat {

namespace {

constexpr size_t kChunkBytes = size_t{64} * 1024;
constexpr size_t kSectorBytes = 512;

// The offset of the first 512-byte piece of [at, at + length) that cannot be read.
uint64_t firstUnreadable(Medium& medium, uint64_t at, size_t length, std::span<uint8_t> buffer) {
  // If sector 37 of a 40-sector image is unreadable, the 20480-byte piece fails as a whole and the
  // steps stop at 37 * 512 = 18944.
  for (uint64_t offset = at; offset < at + length; offset += kSectorBytes) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kSectorBytes, at + length - offset));
    if (!medium.read(offset, buffer.first(piece)).isOk()) return offset;
  }
  // Every step succeeded this time, so the start of the failed piece is reported.
  return at;
}

}  // namespace

MediumHash hashMedium(Medium& medium) {
  MediumHash out;
  std::vector<uint8_t> buffer(kChunkBytes);
  hashing::ContentHasher hasher;
  const uint64_t size = medium.size();
  for (uint64_t at = 0; at < size;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, size - at));
    const std::span<uint8_t> chunk(buffer.data(), piece);
    if (!medium.read(at, chunk).isOk()) {
      out.unreadableAt = firstUnreadable(medium, at, piece, buffer);
      return out;
    }
    hasher.update(chunk);
    at += piece;
  }
  out.digests = hasher.finish();
  return out;
}

ImageHashes rawImageHashes(Medium& medium) {
  ImageHashes out;
  out.stored = hashMedium(medium).digests;
  return out;
}

ImageHashes decodedImageHashes(std::span<const uint8_t> stored, Medium& medium) {
  ImageHashes out;
  out.stored = hashing::hashBytes(stored);
  const MediumHash sectors = hashMedium(medium);
  out.sectors = sectors.digests;
  // The digests decide, not the offset: 0 is both its default and a real position.
  if (!sectors.digests) out.sectorsUnreadableAt = sectors.unreadableAt;
  return out;
}

HostFileHash hashHostFile(const std::string& path, HostFiles& host) {
  HostFileHash out;
  int raw = -1;
  if (const int err = host.open(path, O_RDONLY, 0, raw); err != 0) {
    out.status = Status::fromErrno(err, "cannot open " + path);
    return out;
  }
  const HostFd fd(host, raw);
  std::vector<uint8_t> buffer(kChunkBytes);
  hashing::ContentHasher hasher;
  for (uint64_t at = 0;;) {
    size_t got = 0;
    if (const int err = host.pread(fd.get(), buffer.data(), buffer.size(), at, got); err != 0) {
      out.status = Status::fromErrno(err, "cannot read " + path);
      return out;
    }
    // A short read only advances the offset; zero bytes end the file.
    if (got == 0) break;
    hasher.update(std::span<const uint8_t>(buffer.data(), got));
    at += got;
  }
  out.digests = hasher.finish();
  out.status = Status::ok();
  return out;
}

}  // namespace dk::fat

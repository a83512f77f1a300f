#include "hashing/content_hash.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <zlib.h>

namespace dk::hashing {

struct ContentHasher::State {
  uint64_t size = 0;
  uLong crc = 0;
  md5_ctx md5{};
  sha1_ctx sha1{};

  void reset() {
    size = 0;
    crc = ::crc32_z(0, Z_NULL, 0);
    md5_init(&md5);
    sha1_init(&sha1);
  }
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) { state_->reset(); }
ContentHasher::~ContentHasher() = default;
ContentHasher::ContentHasher(ContentHasher&&) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&&) noexcept = default;

void ContentHasher::update(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  state_->size += bytes.size();
  state_->crc = ::crc32_z(state_->crc, bytes.data(), bytes.size());
  md5_update(&state_->md5, bytes.size(), bytes.data());
  sha1_update(&state_->sha1, bytes.size(), bytes.data());
}

Digests ContentHasher::finish() {
  Digests d;
  d.size = state_->size;
  d.crc32 = static_cast<uint32_t>(state_->crc);
  md5_digest(&state_->md5, d.md5.size(), d.md5.data());
  sha1_digest(&state_->sha1, d.sha1.size(), d.sha1.data());
  state_->reset();
  return d;
}

Digests hashBytes(std::span<const uint8_t> bytes) {
  ContentHasher h;
  h.update(bytes);
  return h.finish();
}

std::string lowerHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string Digests::crc32Hex() const {
  const std::array<uint8_t, 4> bigEndian = {static_cast<uint8_t>(crc32 >> 24),
                                            static_cast<uint8_t>(crc32 >> 16),
                                            static_cast<uint8_t>(crc32 >> 8), static_cast<uint8_t>(crc32)};
  return lowerHex(bigEndian);
}

std::string Digests::md5Hex() const { return lowerHex(md5); }

std::string Digests::sha1Hex() const { return lowerHex(sha1); }

}  // namespace dk::hashing

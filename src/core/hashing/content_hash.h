#pragma once
// The three digests that name a file's or an image's bytes wherever they are
// listed (DAT files of preservation projects, checksum files): CRC32, MD5
// and SHA-1, computed together in one pass over the bytes. The digests are
// zlib's crc32 and nettle's MD5 and SHA-1; nothing here computes one itself.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dk::hashing {

struct Digests {
  uint64_t size = 0;  // bytes hashed
  uint32_t crc32 = 0;
  std::array<uint8_t, 16> md5{};
  std::array<uint8_t, 20> sha1{};

  // Lowercase hex, as sha1sum, md5sum and DAT files write them: 8, 32 and 40 digits.
  std::string crc32Hex() const;
  std::string md5Hex() const;
  std::string sha1Hex() const;

  bool operator==(const Digests&) const = default;
};

// Feeds bytes in any number of pieces; finish() gives the digests of all of
// them and starts over. Holds a few hundred bytes of state, whatever the
// length of the input.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(ContentHasher&&) noexcept;
  ContentHasher& operator=(ContentHasher&&) noexcept;

  void update(std::span<const uint8_t> bytes);
  Digests finish();

 private:
  struct State;
  std::unique_ptr<State> state_;  // keeps the libraries' headers out of this one
};

// The digests of `bytes` in one piece.
Digests hashBytes(std::span<const uint8_t> bytes);

// Lowercase hex of `bytes`, two digits a byte.
std::string lowerHex(std::span<const uint8_t> bytes);

}  // namespace dk::hashing

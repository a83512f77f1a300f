#pragma once
// What a DAT file of a preservation project says: a header naming the list,
// and games (one per diskette or set of images), each with the roms (image
// files) it is made of, by size and by the digests of their bytes. The DAT
// readers fill it, the DAT writer writes it, the matcher indexes it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dk {

using Md5Digest = std::array<uint8_t, 16>;
using Sha1Digest = std::array<uint8_t, 20>;

// The digests of a run of bytes, each one where it is known.
struct ContentHashes {
  std::optional<uint32_t> crc32;
  std::optional<Md5Digest> md5;
  std::optional<Sha1Digest> sha1;

  bool empty() const { return !crc32 && !md5 && !sha1; }
  bool operator==(const ContentHashes&) const = default;
};

struct DatRom {
  std::string name;
  std::optional<uint64_t> size;
  ContentHashes hashes;
};

struct DatGame {
  std::string name;
  std::string description;  // "" when the DAT gives none
  std::vector<DatRom> roms;
};

// The header's fields; "" where the DAT has none.
struct DatHeader {
  std::string name;
  std::string description;
  std::string version;
  std::string date;
  std::string author;
  std::string homepage;
  std::string url;
  std::string comment;
};

struct Dat {
  std::string file;  // the name it was read from, as the caller gave it
  DatHeader header;
  std::vector<DatGame> games;
};

// Lowercase hex of a digest or of a CRC32 (eight digits).
std::string toHex(const Md5Digest& digest);
std::string toHex(const Sha1Digest& digest);
std::string crc32Hex(uint32_t crc);

// Hex digits (either case) of exactly the length of the digest; nullopt for
// anything else.
std::optional<Md5Digest> parseMd5(std::string_view hex);
std::optional<Sha1Digest> parseSha1(std::string_view hex);
std::optional<uint32_t> parseCrc32(std::string_view hex);

}  // namespace dk

/*
 * Turns digests into hex and back, byte by byte with the high digit first. Two templates on the
 * digest's length do the work for MD5 and SHA-1; CRC32 is parsed as four bytes and then joined
 * into a number. Parsing gives nullopt for any fault and leaves the message to the caller.
 */
#include "dat/dat_model.h"

namespace dk {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

template <size_t N>
std::string bytesHex(const std::array<uint8_t, N>& bytes) {
  std::string out;
  out.reserve(2 * N);
  for (const uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The value of one hex digit in either case, or -1 for any other character, a sign or blank
// included.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> parseBytes(std::string_view hex) {
  // The exact length is checked first, which also keeps the indexing below within the text.
  if (hex.size() != 2 * N) return std::nullopt;
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) {
    const int high = hexValue(hex[2 * i]);
    const int low = hexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return out;
}

}  // namespace

std::string toHex(const Md5Digest& digest) { return bytesHex(digest); }
std::string toHex(const Sha1Digest& digest) { return bytesHex(digest); }

std::string crc32Hex(uint32_t crc) {
  std::string out(8, '0');
  // Filled from the last digit backwards, so leading zeros stay: 0x1a gives "0000001a".
  for (int i = 7; i >= 0; --i, crc >>= 4) out[static_cast<size_t>(i)] = kDigits[crc & 15];
  return out;
}

std::optional<Md5Digest> parseMd5(std::string_view hex) { return parseBytes<16>(hex); }
std::optional<Sha1Digest> parseSha1(std::string_view hex) { return parseBytes<20>(hex); }

std::optional<uint32_t> parseCrc32(std::string_view hex) {
  const auto bytes = parseBytes<4>(hex);
  if (!bytes) return std::nullopt;
  // The first byte is the most significant: "1a2b3c4d" becomes 0x1a2b3c4d whatever the byte order
  // of the host.
  return static_cast<uint32_t>((*bytes)[0]) << 24 | static_cast<uint32_t>((*bytes)[1]) << 16 |
         static_cast<uint32_t>((*bytes)[2]) << 8 | (*bytes)[3];
}

}  // namespace dk

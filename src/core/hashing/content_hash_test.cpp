// The one-pass hasher: the published digests of known inputs, the same
// digests whatever pieces the bytes come in, and a fresh start after each
// finish.
#include "hashing/content_hash.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace dk::hashing {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ContentHash, KnownInputsGiveTheirPublishedDigests) {
  const struct {
    std::string_view input;
    const char *crc32, *md5, *sha1;
  } kCases[] = {
      {"", "00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"The quick brown fox jumps over the lazy dog", "414fa339", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    const Digests d = hashBytes(bytesOf(c.input));
    EXPECT_EQ(d.size, c.input.size());
    EXPECT_EQ(d.crc32Hex(), c.crc32);
    EXPECT_EQ(d.md5Hex(), c.md5);
    EXPECT_EQ(d.sha1Hex(), c.sha1);
  }
}

TEST(ContentHash, PiecesOfAnySizeGiveTheDigestsOfTheWhole) {
  std::vector<uint8_t> bytes(300'001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const Digests whole = hashBytes(bytes);
  ContentHasher h;
  for (const size_t piece :
       {size_t{1}, size_t{63}, size_t{64}, size_t{512}, size_t{65'536}, size_t{99'999}}) {
    SCOPED_TRACE(piece);
    for (size_t at = 0; at < bytes.size(); at += piece)
      h.update(std::span<const uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    h.update({});
    EXPECT_EQ(h.finish(), whole);  // and starts over for the next piece size
  }
  h.update(bytesOf("abc"));
  EXPECT_EQ(h.finish(), hashBytes(bytesOf("abc")));
}

}  // namespace
}  // namespace dk::hashing

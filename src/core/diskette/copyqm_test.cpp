// The CopyQM reader: a file reads as its raw twin; one that does not add up
// is no diskette; cylinders that were not stored read as disk errors.
#include "diskette/copyqm.h"

#include <gtest/gtest.h>

#include <numeric>

#include "archive_builder.h"
#include "fixture_support.h"

namespace dk::fat {
namespace {

std::vector<uint8_t> sample(DiskFormat format) {
  return mustBuild(ImageBuilder(format).label("QM").file("A.COM", 30000, dosDate(1990, 5, 1), dosTime(9, 0)));
}

// The header's last byte set so that the header adds up again.
void reseal(std::vector<uint8_t>& b) {
  // The old value must be out of the sum before the new one is computed. A sum already at a
  // multiple of 256 gives 256, which the cast turns into 0.
  b[0x84] = 0;
  b[0x84] = static_cast<uint8_t>(256 - std::accumulate(b.begin(), b.begin() + 133, 0u) % 256);
}

TEST(CopyQm, ReadsAsTheRawImage) {
  for (DiskFormat f : {DiskFormat::k160K, DiskFormat::k360K, DiskFormat::k1440K}) {
    const std::vector<uint8_t> raw = sample(f);
    const CopyQmRead r = parseCopyQm(copyQmTwin(raw));
    ASSERT_EQ(r.status, CopyQmStatus::Ok);
    SectorImageMedium m(r.image);
    std::vector<uint8_t> back(m.size());
    ASSERT_TRUE(m.read(0, back).isOk());
    // Compared inside EXPECT_TRUE, so a mismatch prints the image's size to tell the formats
    // apart, not the bytes.
    EXPECT_TRUE(back == raw) << raw.size();
  }
}

TEST(CopyQm, CylindersNotStoredReadAsDiskErrors) {
  const std::vector<uint8_t> raw = sample(DiskFormat::k360K);
  // Only the first two cylinders stored; the diskette keeps its 40.
  const CopyQmRead r = parseCopyQm(copyQmTwin(raw, 2));
  ASSERT_EQ(r.status, CopyQmStatus::Ok);
  SectorImageMedium m(r.image);
  // The size comes from the geometry in the header, not from how much data was stored.
  EXPECT_EQ(m.size(), raw.size());
  std::vector<uint8_t> sector(512);
  // Two cylinders of 2 heads and 9 sectors are 36 sectors: 35 is the last one stored, 36 the first
  // one missing.
  EXPECT_TRUE(m.read(uint64_t{35} * 512, sector).isOk());
  EXPECT_FALSE(m.read(uint64_t{36} * 512, sector).isOk());
}

TEST(CopyQm, AFileThatDoesNotAddUpIsNoDiskette) {
  const std::vector<uint8_t> good = copyQmTwin(sample(DiskFormat::k360K));
  // Each case changes its own copy of the good file. Resealing lets the header pass the sum check,
  // so the parser gets as far as the field under test; only the case about the sum itself leaves
  // the seal broken.
  auto changed = [&](auto change, bool seal = true) {
    std::vector<uint8_t> b = good;
    change(b);
    if (seal) reseal(b);
    return b;
  };
  // The values sit just where a check turns. 39 cylinders hold 702 sectors, fewer than the 720 in
  // the data. In the last case 0x20 as the high byte makes sectors of 8192 bytes, and 255
  // cylinders, 2 heads and 255 sectors per track then ask for about a gigabyte, refused before
  // memory is taken for it.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    CopyQmStatus status;
  } cases[] = {
      {"a header that does not add up", changed([](auto& b) { b[0x20] ^= 1; }, false),
       CopyQmStatus::Malformed},
      {"truncated in a run", std::vector<uint8_t>(good.begin(), good.end() - 1), CopyQmStatus::Malformed},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 133), CopyQmStatus::Malformed},
      {"no sectors per track", changed([](auto& b) { b[0x10] = 0; }), CopyQmStatus::Malformed},
      {"three heads", changed([](auto& b) { b[0x12] = 3; }), CopyQmStatus::Malformed},
      {"sectors of 500 bytes", changed([](auto& b) { b[3] = 0xF4, b[4] = 1; }), CopyQmStatus::Malformed},
      {"more data than the diskette holds", changed([](auto& b) { b[0x5B] = 39; }), CopyQmStatus::Malformed},
      {"a comment past the end", changed([](auto& b) { b[0x6F] = 0xFF, b[0x70] = 0xFF; }),
       CopyQmStatus::Malformed},
      {"a diskette past the limit", changed([](auto& b) { b[0x10] = 255, b[0x5B] = 255, b[4] = 0x20; }),
       CopyQmStatus::TooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCopyQm(c.bytes).status, c.status) << c.what;
}

}  // namespace
}  // namespace dk::fat

/*
 * Checks volume reading against images built in memory, from the standard diskette formats to a
 * FAT16 volume. Most tests build an image, wrap it in a medium and compare the resulting geometry,
 * root slots or status with worked-out values. A counting medium wraps the memory one to measure
 * how much is read and to inject a failure at a chosen read. The last test skips the medium and
 * edits boot sector fields directly to probe the cluster limit.
 */
#include "diskette/fat_volume.h"

#include <gtest/gtest.h>

#include "diskette/root_directory.h"
#include "fixture_support.h"

namespace dk::fat {
namespace {

// Counts the bytes asked of a memory medium; can fail its n-th read.
class CountingMedium : public Medium {
 public:
  explicit CountingMedium(const std::vector<uint8_t>& bytes, int failRead = -1)
      : inner_(bytes), failRead_(failRead) {}
  uint64_t size() const override { return inner_.size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override {
    // A read past the end is reported as a test failure, even if the code under test would go on
    // to handle the error.
    EXPECT_LE(offset + out.size(), size()) << "read outside the medium";
    bytesRead += out.size();
    // The counter is compared before it is incremented, so failRead 0 fails the first read; the
    // default of -1 matches none.
    if (reads++ == failRead_) return unreadableSector();
    return inner_.read(offset, out);
  }
  uint64_t bytesRead = 0;
  int reads = 0;

 private:
  MemoryMedium inner_;
  int failRead_;
};

TEST(FatVolume, ReadsEveryStandardFormatWithItsGeometry) {
  struct Case {
    DiskFormat format;
    uint32_t rootEntries, totalSectors, clusterCount;
    uint64_t rootOffset;
  };
  constexpr uint64_t kSector = 512;
  // The cluster counts can be checked by hand. For 360K, the root starts at sector 5 and fills 7
  // sectors (112 * 32 / 512), so 720 - 12 = 708 sectors remain, which make 354 clusters of two
  // sectors.
  const Case cases[] = {
      {DiskFormat::k160K, 64, 320, 313, 3 * kSector},
      {DiskFormat::k180K, 64, 360, 351, 5 * kSector},
      {DiskFormat::k320K, 112, 640, 315, 3 * kSector},
      {DiskFormat::k360K, 112, 720, 354, 5 * kSector},
      {DiskFormat::k720K, 112, 1440, 713, 7 * kSector},
      {DiskFormat::k1200K, 224, 2400, 2371, 15 * kSector},
      {DiskFormat::k1440K, 224, 2880, 2847, 19 * kSector},
      {DiskFormat::k2880K, 240, 5760, 2863, 19 * kSector},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalSectors);
    const auto image = mustBuild(ImageBuilder(c.format).file("A.TXT", 10, 0, 0));
    MemoryMedium m(image);
    const VolumeRead r = readVolumeOf(m);
    ASSERT_TRUE(r.status.isOk());
    EXPECT_TRUE(r.volume.geometry.hasParameterBlock);
    EXPECT_FALSE(r.volume.geometry.fat16);
    EXPECT_EQ(r.volume.geometry.rootEntries, c.rootEntries);
    EXPECT_EQ(r.volume.geometry.totalSectors, c.totalSectors);
    EXPECT_EQ(r.volume.geometry.clusterCount, c.clusterCount);
    EXPECT_EQ(r.volume.geometry.rootOffset(), c.rootOffset);
    EXPECT_EQ(r.volume.root.size(), c.rootEntries * 32);
  }
}

TEST(FatVolume, ReadsDos1DiskettesFromTheirMediaByteAndSize) {
  const std::pair<DiskFormat, uint8_t> cases[] = {{DiskFormat::k160K, 0xFE},
                                                  {DiskFormat::k180K, 0xFC},
                                                  {DiskFormat::k320K, 0xFF},
                                                  {DiskFormat::k360K, 0xFD}};
  for (const auto& [format, media] : cases) {
    SCOPED_TRACE(static_cast<int>(media));
    auto image = mustBuild(ImageBuilder(format).withoutParameterBlock().file("BASICA.COM", 16384, 0, 0));
    MemoryMedium m(image);
    const VolumeRead r = readVolumeOf(m);
    ASSERT_TRUE(r.status.isOk());
    EXPECT_FALSE(r.volume.geometry.hasParameterBlock);
    EXPECT_EQ(r.volume.geometry.media, media);
    const auto entries = rootEntries(r.volume.root);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].name.begin(), entries[0].name.end()), "BASICA  COM");
    EXPECT_EQ(entries[0].size, 16384u);
    // One byte more or less and the size fits no DOS 1.x format.
    image.push_back(0);
    MemoryMedium longer(image);
    EXPECT_EQ(readVolumeOf(longer).status.code(), Status::Code::NotFat);
  }
}

TEST(FatVolume, ReadsOnlyTheBootSectorAndTheRootDirectory) {
  const auto big = mustBuild(ImageBuilder(DiskFormat::k1440K).file("DBASE.EXE", 300000, 0, 0));
  CountingMedium m1440(big);
  ASSERT_TRUE(readVolumeOf(m1440).status.isOk());
  // 512 bytes of boot sector plus 224 * 32 = 7168 bytes of root directory; the 300,000-byte file
  // must add nothing.
  EXPECT_EQ(m1440.bytesRead, 7680u);
  const auto small = mustBuild(ImageBuilder(DiskFormat::k360K).file("WS.COM", 20000, 0, 0));
  CountingMedium m360(small);
  ASSERT_TRUE(readVolumeOf(m360).status.isOk());
  // 512 + 112 * 32 = 4096.
  EXPECT_EQ(m360.bytesRead, 4096u);
}

TEST(FatVolume, AFailedReadIsAReadError) {
  const auto image = mustBuild(ImageBuilder(DiskFormat::k360K).file("WS.COM", 20000, 0, 0));
  // With a parameter block present there are two reads, the boot sector and then the root, so 0
  // and 1 cover each of them.
  for (int failing = 0; failing < 2; ++failing) {
    SCOPED_TRACE(failing);
    CountingMedium m(image, failing);
    EXPECT_EQ(readVolumeOf(m).status.fileError(), FileError::DeviceIo);
  }
}

TEST(FatVolume, ReadsAFat16RootDirectoryWhole) {
  ImageBuilder b = ImageBuilder::fat16(32768, 4, 512);
  // 300 entries take 9600 bytes, so they span 19 sectors of the root; a reader that stopped early
  // would return fewer.
  for (int i = 0; i < 300; ++i) b.file("F" + std::to_string(i) + ".DAT", 100, 0, 0);
  const auto image = mustBuild(b);
  MemoryMedium m(image);
  const VolumeRead r = readVolumeOf(m);
  ASSERT_TRUE(r.status.isOk());
  EXPECT_TRUE(r.volume.geometry.fat16);
  EXPECT_EQ(r.volume.geometry.rootEntries, 512u);
  EXPECT_EQ(rootEntries(r.volume.root).size(), 300u);
}

TEST(RootDirectory, KindsOfSlotsAndTheLabel) {
  const auto image = mustBuild(ImageBuilder(DiskFormat::k360K)
                                   .file("A.TXT", 1, 0, 0)
                                   .deleted("GONE.TXT")
                                   .longName("A long file name.txt")
                                   .file("ALONGF~1.TXT", 2, 0, 0)
                                   .label("FIRST", 0, 0, attr::kVolume | attr::kArchive)
                                   .label("SECOND"));
  MemoryMedium m(image);
  const VolumeRead r = readVolumeOf(m);
  ASSERT_TRUE(r.status.isOk());
  std::vector<SlotKind> kinds;
  for (const DirEntry& e : rootEntries(r.volume.root)) kinds.push_back(e.kind);
  // The 20-character long name needs two slots, as one holds 13 characters. It therefore adds two
  // LongName kinds and moves the first label to slot 5.
  const std::vector<SlotKind> want = {SlotKind::Entry,    SlotKind::Deleted, SlotKind::LongName,
                                      SlotKind::LongName, SlotKind::Entry,   SlotKind::Label,
                                      SlotKind::Label};
  EXPECT_EQ(kinds, want);
  // Of the two labels the first in slot order wins, although it also carries the archive
  // attribute. Its name comes back padded with spaces to 11 characters.
  const auto label = findLabel(r.volume.root);
  ASSERT_TRUE(label);
  EXPECT_EQ(std::string(label->name.begin(), label->name.end()), "FIRST      ");
  EXPECT_EQ(label->slot, 5);
}

}  // namespace
}  // namespace dk::fat

namespace dk::fat {
namespace {

TEST(FatVolume, RefusesMoreClustersThanFat16Holds) {
  std::vector<uint8_t> boot = mustBuild(ImageBuilder::fat16(32768, 4, 512));
  boot.resize(512);
  ASSERT_TRUE(parseParameterBlock(boot, 32768 * 512ull));
  // A zero here sends the parser to the 32-bit field, needed because 280,600 sectors do not fit in
  // 16 bits.
  put16(&boot[bpb::kTotalSectors16], 0);
  put32(&boot[bpb::kTotalSectors32], 70000 * 4 + 600);  // past 65,524 clusters
  // 256 sectors hold 65,536 entries of 16 bits, room for the accepted case of about 65,000
  // clusters plus the two reserved entries.
  put16(&boot[bpb::kSectorsPerFat], 256);
  // The claimed medium of 4 GiB is far larger than either volume, so its size cannot be the cause
  // of the refusal.
  EXPECT_FALSE(parseParameterBlock(boot, 1ull << 32));
  put32(&boot[bpb::kTotalSectors32], 65000 * 4 + 600);
  EXPECT_TRUE(parseParameterBlock(boot, 1ull << 32));
}

}  // namespace
}  // namespace dk::fat

/*
 * Checks the ImageDisk parser and medium against raw images of the same diskettes. Most tests
 * build a raw image, have imageDiskTwin store it as an ImageDisk file, and compare the two sector
 * by sector; the parser's refusals are tried on small files written out byte by byte. The write
 * tests apply each change to a raw copy as well, or look at the stored file bytes afterwards.
 */
#include "diskette/image_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "diskette/fat_volume.h"
#include "fixture_support.h"
#include "image_disk_builder.h"

namespace dk::fat {
namespace {

constexpr uint64_t kSector = 512;

// Throws when no twin can be made, which ends the calling test, since there would be nothing to
// open.
std::vector<uint8_t> twin(const std::vector<uint8_t>& raw, const ImageDiskTwinOptions& o = {}) {
  std::optional<std::vector<uint8_t>> t = imageDiskTwin(raw, o);
  if (!t) throw std::runtime_error("no twin");
  return *t;
}

// The files fill only a small part of the disk, so most sectors hold a single value. The
// compressed twins depend on that to come out under half the raw size.
std::vector<uint8_t> sample(DiskFormat format) {
  ImageBuilder b(format);
  if (format == DiskFormat::k160K) b.withoutParameterBlock();
  return mustBuild(b.label("TWIN")
                       .file("COMMAND.COM", 25307, dosDate(1985, 1, 5), dosTime(15, 5))
                       .file("README", 70, 0, 0)
                       .dir("GAMES", 0, 0)
                       .file("GAMES/PAC.COM", 3500, 0, 0));
}

// The sector view of `medium` against the raw image, sector by sector: every
// sector but the `bad` ones reads as its raw twin; the bad ones fail.
void expectSameSectors(Medium& medium, const std::vector<uint8_t>& raw, const std::set<uint32_t>& bad) {
  // Equal sizes come first, because the loop takes its sector count from the raw image. A fatal
  // failure leaves only this helper, not the test that called it.
  ASSERT_EQ(medium.size(), raw.size());
  std::vector<uint8_t> sector(kSector);
  for (uint32_t s = 0; s < raw.size() / kSector; ++s) {
    const bool ok = medium.read(uint64_t{s} * kSector, sector).isOk();
    // Works both ways: a good sector that fails and a bad one that reads are both errors.
    ASSERT_EQ(ok, !bad.count(s)) << "sector " << s;
    if (ok) {
      ASSERT_EQ(std::memcmp(sector.data(), raw.data() + size_t{s} * kSector, kSector), 0) << "sector " << s;
    }
  }
}

TEST(ImageDisk, TwinsReadAsTheirRawImages) {
  struct Case {
    const char* what;
    DiskFormat format;
    ImageDiskTwinOptions options;
    std::set<uint32_t> bad;
  };
  ImageDiskTwinOptions plain;
  plain.compress = false;
  // Ids out of order, both maps present and tracks in another order must all leave the sector view
  // unchanged.
  ImageDiskTwinOptions odd;
  odd.interleave = 3;
  odd.cylinderMaps = odd.headMaps = true;
  odd.tracksHeadFirst = true;
  ImageDiskTwinOptions marked;
  // Sector 7 is marked deleted but missing from the case's bad set, because deleted data still
  // reads. It lies in the root directory, so reading the volume goes through it as well.
  marked.marks = {
      {700, imd::kError}, {701, imd::kUnavailable}, {702, imd::kErrorDeleted}, {7, imd::kDeleted}};
  const Case cases[] = {
      {"360K plain", DiskFormat::k360K, plain, {}},
      {"360K compressed", DiskFormat::k360K, {}, {}},
      {"360K odd order and maps", DiskFormat::k360K, odd, {}},
      {"360K bad, unavailable and deleted sectors", DiskFormat::k360K, marked, {700, 701, 702}},
      {"1.44M compressed", DiskFormat::k1440K, {}, {}},
      {"160K without parameter block", DiskFormat::k160K, odd, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> raw = sample(c.format);
    const std::vector<uint8_t> file = twin(raw, c.options);
    if (c.options.compress) {
      EXPECT_LT(file.size(), raw.size() / 2);
    } else {
      // Without compression each sector gains a type byte and each track a header, so the file is
      // larger than the raw image.
      EXPECT_GT(file.size(), raw.size());
    }
    std::unique_ptr<ImageDiskMedium> imd = ImageDiskMedium::open(file);
    ASSERT_TRUE(imd);
    expectSameSectors(*imd, raw, c.bad);
    MemoryMedium rawMedium(raw);
    // The same volume reader runs over both media, so a difference in the boot sector, root or
    // geometry can only come from the sector view.
    const VolumeRead a = readVolumeOf(rawMedium), b = readVolumeOf(*imd);
    ASSERT_TRUE(a.status.isOk());
    ASSERT_TRUE(b.status.isOk());
    EXPECT_EQ(a.volume.bootSector, b.volume.bootSector);
    EXPECT_EQ(a.volume.root, b.volume.root);
    EXPECT_EQ(a.volume.geometry.totalSectors, b.volume.geometry.totalSectors);
    EXPECT_EQ(a.volume.geometry.hasParameterBlock, b.volume.geometry.hasParameterBlock);
  }
}

TEST(ImageDisk, ABadSectorInTheRootDirectoryIsAReadError) {
  const std::vector<uint8_t> raw = sample(DiskFormat::k360K);
  ImageDiskTwinOptions o;
  o.marks = {{6, imd::kError}};  // the second root sector
  std::unique_ptr<ImageDiskMedium> imd = ImageDiskMedium::open(twin(raw, o));
  ASSERT_TRUE(imd);
  // The failed sector must surface as DeviceIo from the volume read, not as a shorter root
  // directory.
  EXPECT_EQ(readVolumeOf(*imd).status.fileError(), FileError::DeviceIo);
}

// Bytes of a small, valid file: one track of two 128-byte sectors.
std::vector<uint8_t> tiny() {
  std::vector<uint8_t> f = {'I', 'M', 'D', ' ', '1', '.', '1', '8', ':', ' ', 'x', 0x1A};
  // The ids run 2, 1, so the first data record, all 0xE5, belongs in slot 1 and the counting bytes
  // after it in slot 0.
  const std::vector<uint8_t> track = {5, 0, 0, 2, 0, 2, 1};  // mode, cylinder, head, count, size 128, ids 2 1
  f.insert(f.end(), track.begin(), track.end());
  f.push_back(imd::kCompressed);
  f.push_back(0xE5);
  f.push_back(imd::kNormal);
  for (int i = 0; i < 128; ++i) f.push_back(static_cast<uint8_t>(i));
  return f;
}

TEST(ImageDisk, MalformedFilesAreNoMedium) {
  const std::vector<uint8_t> good = tiny();
  ASSERT_TRUE(parseImageDisk(good));
  // Two slots of 128 bytes, although the file itself is only 150 bytes long.
  EXPECT_EQ(parseImageDisk(good)->size(), 256u);
  const size_t track = 12;  // where the track record starts
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Offsets from the track start: 2 is the head, 4 the size code, 5 the first id and 7 the first
  // record's type byte.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  // Appends the track record again without the header, so cylinder 0, head 0 turns up twice.
  auto twice = [&] {
    std::vector<uint8_t> b = good;
    b.insert(b.end(), good.begin() + track, good.end());
    return b;
  };
  // Each case departs from the good file in one respect. In the last one the two missing maps
  // swallow four bytes of the data records; the next byte, 1, is then taken for a normal sector's
  // type, and only 126 of its 128 bytes are left.
  const Case cases[] = {
      {"not ImageDisk", with(0, 'X')},
      {"no end of header", std::vector<uint8_t>(good.begin(), good.begin() + track - 1)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + track)},
      {"mode 6", with(track, 6)},
      {"head 2", with(track + 2, 2)},
      {"unknown head flag", with(track + 2, 0x20)},
      {"size code 7", with(track + 4, 7)},
      {"record type 9", with(track + 7, 9)},
      {"one sector id twice", with(track + 5, 1)},
      {"one track twice", twice()},
      {"mixed sizes",
       [&] {
         std::vector<uint8_t> b = good;
         // Cylinder 1 is a new track and its record is complete, so the size alone, 256 against
         // 128, makes the file fail.
         const std::vector<uint8_t> t = {5, 1, 0, 1, 1, 1, imd::kCompressed, 0};  // a 256-byte sector
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }()},
      {"a cylinder map that is not there", with(track + 2, imd::kCylinderMapFlag | imd::kHeadMapFlag)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parseImageDisk(c.bytes));
    EXPECT_FALSE(ImageDiskMedium::open(c.bytes));
  }
  // Cut anywhere inside the track: never a medium.
  for (size_t n = track + 1; n < good.size(); ++n) EXPECT_FALSE(parseImageDisk({good.data(), n})) << n;
}

TEST(ImageDisk, TheSizeTableServesForAUniformSize) {
  std::vector<uint8_t> f = {
      'I', 'M', 'D', ' ', 0x1A, 5, 0, 0, 1, imd::kSizeTableCode, 1, 0x00, 0x02, imd::kCompressed, 0x41};
  const auto layout = parseImageDisk(f);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->sectorBytes, 512u);
  f[11] = 0x01;  // 513 bytes: not a size a diskette sector has, but uniform; the view still adds up
  EXPECT_TRUE(parseImageDisk(f));
  f[11] = 0x00;
  f[12] = 0x00;  // a sector of no bytes
  EXPECT_FALSE(parseImageDisk(f));
}

TEST(ImageDisk, WritesKeepCompressedSectorsWhereTheyCanAndExpandThemWhereNot) {
  const std::vector<uint8_t> raw = sample(DiskFormat::k360K);
  std::vector<uint8_t> expected = raw;
  std::unique_ptr<ImageDiskMedium> imd = ImageDiskMedium::open(twin(raw));
  ASSERT_TRUE(imd);
  const size_t before = imd->file().size();
  // Makes the same change in the raw copy and through the medium, so expected is what the sector
  // view must show after each step.
  auto put = [&](uint64_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    return imd->write(at, bytes);
  };
  // The last root sector is empty: zeros over zeros stay compressed.
  const uint64_t lastRoot = uint64_t{11} * kSector;
  // Twenty zeros inside the sector leave it one value, so only its fill byte is written again.
  ASSERT_TRUE(put(lastRoot + 10, std::vector<uint8_t>(20, 0)).isOk());
  EXPECT_FALSE(imd->layoutChanged());
  EXPECT_EQ(imd->file().size(), before);
  // The boot sector is stored plain: changed in place.
  ASSERT_TRUE(put(0x2B, {'N', 'E', 'W'}).isOk());
  EXPECT_FALSE(imd->layoutChanged());
  // Just the three bytes written are recorded, not the whole boot sector, so a caller can store
  // that range alone.
  EXPECT_EQ(imd->changedRanges().back().second, 3u);
  // A byte across two empty sectors: both stored expanded.
  ASSERT_TRUE(put(lastRoot - 1, {'A', 'B'}).isOk());
  EXPECT_TRUE(imd->layoutChanged());
  // Each of the two records gives up its one data byte and takes in 512, so the file grows by 2 *
  // 511 = 1022 bytes.
  EXPECT_EQ(imd->file().size(), before + 2 * (kSector - 1));
  expectSameSectors(*imd, expected, {});
  // The file as it now stands reads the same when opened afresh.
  std::unique_ptr<ImageDiskMedium> again = ImageDiskMedium::open(imd->file());
  ASSERT_TRUE(again);
  expectSameSectors(*again, expected, {});
}

TEST(ImageDisk, BadAndUnavailableSectorsAreNeverWritten) {
  const std::vector<uint8_t> raw = sample(DiskFormat::k360K);
  ImageDiskTwinOptions o;
  // Only 700 and 701 refuse writes; a deleted sector is readable and so can be written.
  o.marks = {{700, imd::kError}, {701, imd::kUnavailable}, {702, imd::kDeleted}};
  const std::vector<uint8_t> file = twin(raw, o);
  std::unique_ptr<ImageDiskMedium> imd = ImageDiskMedium::open(file);
  ASSERT_TRUE(imd);
  const std::vector<uint8_t> bytes(4, 0x55);
  EXPECT_EQ(imd->canWrite(700 * kSector, 4).fileError(), FileError::Unstorable);
  EXPECT_EQ(imd->write(701 * kSector, bytes).fileError(), FileError::Unstorable);
  // Two of the four bytes would fit in sector 699, but the range is refused before anything is
  // copied, and the file comparison below depends on that.
  EXPECT_EQ(imd->write(699 * kSector + 510, bytes).fileError(),
            FileError::Unstorable);                                              // runs into a bad one
  // The end of the medium is checked before any sector is looked up, hence DeviceIo and not
  // Unstorable.
  EXPECT_EQ(imd->canWrite(raw.size() - 2, 4).fileError(), FileError::DeviceIo);  // past the end
  EXPECT_EQ(imd->file(), file);
  // A sector written anew loses its deleted-data mark.
  ASSERT_TRUE(imd->write(702 * kSector, bytes).isOk());
  // Parsed from the file bytes, so the mark must be gone from the stored type byte and not merely
  // from the medium's own layout.
  const auto layout = parseImageDisk(imd->file());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->sectors[static_cast<size_t>(layout->slots[702])].type, imd::kNormal);
}

}  // namespace
}  // namespace dk::fat

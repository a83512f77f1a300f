// Images packed in archives, read through libarchive in memory: the images
// of each kind of archive in member name order, folders included; each
// member unpacks as it was packed; a damaged member, a bomb and a file that
// is no archive are told apart.
#include "platform/fat/packed_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive_builder.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "platform/fat/read_only_image.h"
#include "platform/fat/sector_image.h"
#include "teledisk_builder.h"

namespace dk::fat {
namespace {

using Members = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> disk(DiskFormat format, const std::string& label) {
  return mustBuild(ImageBuilder(format).label(label).file("GAME.EXE", 12345, dosDate(1991, 7, 1), 0));
}

// The raw images, and the members holding them in every image kind.
struct Collection {
  std::vector<uint8_t> a = disk(DiskFormat::k360K, "A"), b = disk(DiskFormat::k720K, "B"),
                       c = disk(DiskFormat::k1440K, "C"), d = disk(DiskFormat::k180K, "D"),
                       e = disk(DiskFormat::k1200K, "E");
  Members members() const {
    TeleDiskTwinOptions advanced;
    advanced.advanced = true;
    return {{"B.IMG", b},
            {"A.ima", a},
            {"README.TXT", std::vector<uint8_t>(100, 'r')},
            {"DISKS/C.TD0", *teleDiskTwin(c, advanced)},
            {"DISKS/OLD/D.CQM", copyQmTwin(d)},
            {"E.IMD", *imageDiskTwin(e)}};
  }
  // The images in member name order, as raw bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> expected() const {
    return {{"A.ima", a}, {"B.IMG", b}, {"DISKS/C.TD0", c}, {"DISKS/OLD/D.CQM", d}, {"E.IMD", e}};
  }
};

std::vector<uint8_t> readWhole(Medium& m) {
  std::vector<uint8_t> out(m.size());
  EXPECT_TRUE(m.read(0, out));
  return out;
}

TEST(PackedImage, EveryArchiveKindGivesItsImagesInNameOrder) {
  const Collection c;
  const struct {
    const char* what;
    ArchiveKind kind;
  } kinds[] = {{"zip", ArchiveKind::Zip},
               {"7z", ArchiveKind::SevenZip},
               {"tar", ArchiveKind::Tar},
               {"tar.gz", ArchiveKind::TarGz}};
  for (const auto& k : kinds) {
    const std::vector<uint8_t> archive = packArchive(k.kind, c.members());
    ASSERT_TRUE(looksPacked(archive)) << k.what;
    MemoryMedium medium(archive);
    const PackedListing listing = listPackedImages(medium);
    ASSERT_EQ(listing.status, PackedStatus::Ok) << k.what;
    EXPECT_FALSE(listing.single) << k.what;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.expected()) names.push_back(name);
    EXPECT_EQ(listing.images, names) << k.what;
    for (const auto& [name, raw] : c.expected()) {
      ReadOnlyImage image = openReadOnlyFile(medium, name);
      ASSERT_EQ(image.status, ReadOnlyStatus::Open) << k.what << ":" << name;
      EXPECT_TRUE(readWhole(*image.medium) == raw) << k.what << ":" << name;
      EXPECT_EQ(image.medium->canWrite(0, 512).fileError(), FileError::WriteProtected)
          << k.what << ":" << name;
    }
    EXPECT_EQ(openReadOnlyFile(medium, "NOTHERE.IMG").status, ReadOnlyStatus::NoSuchMember) << k.what;
    EXPECT_EQ(openReadOnlyFile(medium, "").status, ReadOnlyStatus::NoSuchMember) << k.what;
  }
}

TEST(PackedImage, AGzipHoldsOneImageOfAnyKind) {
  const Collection c;
  for (const auto& [name, bytes] : c.members()) {
    if (name == "README.TXT") continue;
    const std::vector<uint8_t> gz = packArchive(ArchiveKind::Gzip, {{name, bytes}});
    MemoryMedium medium(gz);
    const PackedListing listing = listPackedImages(medium);
    ASSERT_EQ(listing.status, PackedStatus::Ok) << name;
    EXPECT_TRUE(listing.single);
    EXPECT_EQ(listing.images, std::vector<std::string>{""});
    ReadOnlyImage image = openReadOnlyFile(medium, "");
    ASSERT_EQ(image.status, ReadOnlyStatus::Open) << name;
    const auto expected = c.expected();
    const std::string wanted = name;
    const auto raw =
        std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == wanted; });
    EXPECT_TRUE(readWhole(*image.medium) == raw->second) << name;
  }
}

TEST(PackedImage, ADamagedMemberIsToldFromItsNeighbours) {
  const Collection c;
  std::vector<uint8_t> broken = c.a;
  const std::string mark = "THIS MEMBER GETS DAMAGED";
  std::copy(mark.begin(), mark.end(), broken.begin() + 100000);
  std::vector<uint8_t> zip =
      packArchive(ArchiveKind::Zip, {{"1.IMG", c.a}, {"2.IMG", broken}, {"3.IMG", c.b}}, true);
  const auto at = std::search(zip.begin(), zip.end(), mark.begin(), mark.end());
  ASSERT_NE(at, zip.end());
  *at ^= 0x20;  // its CRC no longer matches
  MemoryMedium medium(zip);
  EXPECT_EQ(listPackedImages(medium).images, (std::vector<std::string>{"1.IMG", "2.IMG", "3.IMG"}));
  EXPECT_EQ(openReadOnlyFile(medium, "1.IMG").status, ReadOnlyStatus::Open);
  EXPECT_EQ(openReadOnlyFile(medium, "2.IMG").status, ReadOnlyStatus::Malformed);
  EXPECT_EQ(openReadOnlyFile(medium, "3.IMG").status, ReadOnlyStatus::Open);
}

TEST(PackedImage, ABombIsTooLargeAndNeverUnpackedWhole) {
  // A diskette's boot sector, then more zeros than any diskette holds.
  std::vector<uint8_t> zeros = disk(DiskFormat::k360K, "BOMB");
  zeros.resize(kMaxUnpackedBytes + 1, 0);
  for (ArchiveKind kind : {ArchiveKind::Gzip, ArchiveKind::Zip, ArchiveKind::TarGz, ArchiveKind::SevenZip}) {
    const std::vector<uint8_t> bomb = packArchive(kind, {{"BOMB.IMG", zeros}});
    EXPECT_LT(bomb.size(), 100000u);
    MemoryMedium medium(bomb);
    const PackedListing listing = listPackedImages(medium);
    ASSERT_EQ(listing.status, PackedStatus::Ok);
    ASSERT_EQ(listing.images.size(), 1u);
    EXPECT_EQ(openReadOnlyFile(medium, listing.images.front()).status, ReadOnlyStatus::TooLarge)
        << static_cast<int>(kind);
  }
}

TEST(PackedImage, WhatIsNoArchiveOfImages) {
  const Collection c;
  std::vector<uint8_t> junkZip = {'P', 'K', 3, 4};
  junkZip.resize(2000, 0x55);
  const std::vector<uint8_t> nested =
      packArchive(ArchiveKind::Zip, {{"INNER.IMG", packArchive(ArchiveKind::Gzip, {{"A.IMG", c.a}})}});
  MemoryMedium junk(junkZip), inner(nested);
  EXPECT_NE(listPackedImages(junk).status, PackedStatus::Ok);
  EXPECT_EQ(openReadOnlyFile(junk, "A.IMG").status, ReadOnlyStatus::Malformed);
  EXPECT_EQ(openReadOnlyFile(inner, "INNER.IMG").status, ReadOnlyStatus::Malformed)
      << "an archive in an archive";
  MemoryMedium raw(c.a);
  EXPECT_FALSE(looksPacked(c.a));
  EXPECT_EQ(listPackedImages(raw).status, PackedStatus::Broken) << "a raw image is no archive";
}

TEST(PackedImage, NamesEndLikeImagesOrArchives) {
  for (const char* name :
       {"a.img", "B.IMA", "c.dsk", "d.VFD", "e.flp", "f.imd", "g.TD0", "h.cqm", "X/Y/z.img"})
    EXPECT_TRUE(hasImageExtension(name)) << name;
  for (const char* name : {"a.zip", "b.7Z", "c.tar", "d.img.gz", "e.tgz", "f.tar.bz2", "g.tar.xz"})
    EXPECT_TRUE(hasPackedExtension(name)) << name;
  for (const char* name : {"img", ".img", "a.txt", "a.img.txt", "a.zipx", "IMG.DIR/readme"})
    EXPECT_FALSE(hasImageExtension(name) || hasPackedExtension(name)) << name;
}

}  // namespace
}  // namespace dk::fat

#include "platform/diskette_drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/fat/fixture_support.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

DriveMap mapWithA(const std::string& path) {
  DriveMap m;
  m.paths[0] = path;
  return m;
}

TEST(DisketteDrives, ReadsJustTheBootSectorAndRootDirectoryOfAnImage) {
  TempDir dir;
  const std::pair<DiskFormat, uint64_t> cases[] = {{DiskFormat::k1440K, 7680}, {DiskFormat::k360K, 4096}};
  for (const auto& [format, bytes] : cases) {
    SCOPED_TRACE(bytes);
    const std::string image = dir.path() + "/d.img";
    fat::writeFile(image, fat::mustBuild(ImageBuilder(format).file("BIG.DAT", 150000, 0, 0)));
    uint64_t read = 0;
    DisketteDrives drives(mapWithA(image), [&](const DiskAccess& a) {
      EXPECT_EQ(a.path, image);
      read += a.length;
      return false;
    });
    const DisketteRead r = drives.takeNext('A');
    ASSERT_EQ(r.status, DisketteStatus::kReady);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(drives.currentImage('A'), image);
  }
}

TEST(DisketteDrives, ThingsThatAreNoDisketteAreNotReady) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe.img";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() + "/stack");
  std::filesystem::create_directory(dir.path() + "/stack/sub.img");  // a folder named like an image
  fat::writeFile(dir.path() + "/stack/readme", {'x'});
  const std::string cases[] = {dir.path() + "/missing.img", fifo, "/dev/null", dir.path() + "/stack"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    DisketteDrives drives(mapWithA(path));
    EXPECT_EQ(drives.takeNext('A').status, DisketteStatus::kNotReady);
    EXPECT_EQ(drives.currentImage('A'), "");
  }
  DisketteDrives none(DriveMap{});
  EXPECT_FALSE(none.hasDrive('A'));
  EXPECT_FALSE(none.hasDrive('G'));
  EXPECT_EQ(none.takeNext('A').status, DisketteStatus::kNotReady);
}

TEST(DisketteDrives, ReadOnlyImagesAreNotWrittenAndNothingIsWrittenWithoutADiskette) {
  TempDir dir;
  const std::string image = dir.path() + "/ro.img";
  const auto bytes = fat::mustBuild(ImageBuilder(DiskFormat::k360K));
  fat::writeFile(image, bytes);
  DisketteDrives drives(mapWithA(image));
  EXPECT_EQ(drives.write('A', {{0, {1, 2, 3}}}), DisketteWrite::kNotReady);
  ASSERT_EQ(drives.takeNext('A').status, DisketteStatus::kReady);
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
  EXPECT_EQ(drives.write('A', {{0, {1, 2, 3}}}), DisketteWrite::kReadOnly);
  EXPECT_EQ(fat::readFile(image), bytes);
  ASSERT_EQ(::chmod(image.c_str(), 0644), 0);
  EXPECT_EQ(drives.write('A', {{0, {1, 2, 3}}, {368640 - 1, {9}}}), DisketteWrite::kWritten);
  const auto after = fat::readFile(image);
  EXPECT_EQ(after[2], 3);
  EXPECT_EQ(after.back(), 9);
  EXPECT_EQ(drives.write('A', {{368640, {1}}}), DisketteWrite::kWriteError);  // never past the end
  EXPECT_EQ(fat::readFile(image).size(), 368640u);
}

TEST(DisketteDrives, AFaultOnWriteIsAWriteError) {
  TempDir dir;
  const std::string image = dir.path() + "/d.img";
  const auto bytes = fat::mustBuild(ImageBuilder(DiskFormat::k360K));
  fat::writeFile(image, bytes);
  DisketteDrives drives(mapWithA(image), [](const DiskAccess& a) { return a.write; });
  ASSERT_EQ(drives.takeNext('A').status, DisketteStatus::kReady);
  EXPECT_EQ(drives.write('A', {{0, {1}}}), DisketteWrite::kWriteError);
  EXPECT_EQ(fat::readFile(image), bytes);
}

}  // namespace
}  // namespace dk

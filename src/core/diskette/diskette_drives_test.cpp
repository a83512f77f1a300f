/*
 * Exercises imageNamesIn and DisketteDrives against real files in a temporary folder. A typical
 * drive test builds an image with ImageBuilder, points drive A at it through a DriveMap, takes the
 * diskette with takeNext and then writes to it or reads it again. A write needs a diskette in the
 * drive, so takeNext comes before the writes that are meant to reach the file. Where host calls
 * must be counted or made to fail, a FaultyHostFiles with a rule stands between the drives and the
 * files.
 */
#include "diskette/diskette_drives.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "faulty_host_files.h"
#include "fixture_support.h"
#include "image_disk_builder.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

// Slot 0 of paths is drive A; the other slots keep their defaults.
DriveMap mapWithA(const std::string& path) {
  DriveMap m;
  m.paths[0] = path;
  return m;
}

TEST(ImageNamesIn, RegularFilesNamedAsImagesOrArchivesInByteOrder) {
  TempDir dir;
  const std::string& f = dir.path();
  // Byte order puts capitals before small letters, so B.IMG ('B' is 0x42) is expected ahead of
  // a.img ('a' is 0x61). notes.txt drops out by its ending and .hidden.img by its leading dot.
  for (const char* name : {"a.img", "B.IMG", "c.zip", "notes.txt", ".hidden.img", "d.td0"})
    fat::writeFile(f + "/" + name, {1, 2, 3});
  std::filesystem::create_directory(f + "/folder.img");
  std::filesystem::create_symlink(f + "/a.img", f + "/link.img");         // to a file: taken
  std::filesystem::create_symlink(f + "/gone.img", f + "/dangling.img");  // to nothing: passed over
  // The name qualifies, but the link leads to a folder, which is no regular file, so it must stay
  // out.
  std::filesystem::create_symlink(f + "/folder.img", f + "/dir-link.ima");
  std::vector<std::string> names;
  EXPECT_EQ(imageNamesIn(f, names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"B.IMG", "a.img", "c.zip", "d.td0", "link.img"}));
  // names still holds the five entries of the first call here, so this also checks that a failed
  // listing empties the vector.
  EXPECT_EQ(imageNamesIn(f + "/no-such-folder", names), ENOENT);
  EXPECT_TRUE(names.empty());
}

TEST(DisketteDrives, ReadsJustTheBootSectorRootDirectoryAndFatOfADisketteWithoutSubdirectories) {
  TempDir dir;
  // 512 + 7,168 + the FAT's 4,608 (for the free space), and 512 + 3,584 + 1,024.
  const std::pair<DiskFormat, uint64_t> cases[] = {{DiskFormat::k1440K, 12288}, {DiskFormat::k360K, 5120}};
  for (const auto& [format, bytes] : cases) {
    SCOPED_TRACE(bytes);
    const std::string image = dir.path() + "/d.img";
    // The 150,000-byte file gives the diskette a long cluster chain, and the expected totals leave
    // no room for reading any of its data.
    fat::writeFile(image, fat::mustBuild(ImageBuilder(format).file("BIG.DAT", 150000, 0, 0)));
    uint64_t read = 0;
    FaultyHostFiles host;
    // This rule faults nothing: it adds up the size of each read and checks that no other path is
    // read.
    host.setRule([&](const HostCall& call) {
      if (call.op == HostOp::Read) {
        EXPECT_EQ(call.path, image);
        read += call.size;
      }
      return HostFault::none();
    });
    DisketteDrives drives(mapWithA(image), host);
    const DisketteRead r = drives.takeNext('A');
    ASSERT_TRUE(r.status.isOk());
    EXPECT_EQ(read, bytes) << "the boot sector (which also tells the kind of image), the root, one FAT";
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
  // Four ways to hold no diskette: nothing at the path, a FIFO, a character device, and a folder
  // that yields an empty stack because it holds just a file without an image ending and a
  // subfolder. A blocking open of a FIFO that has no writer would hang the test here.
  const std::string cases[] = {dir.path() + "/missing.img", fifo, "/dev/null", dir.path() + "/stack"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    DisketteDrives drives(mapWithA(path));
    EXPECT_EQ(drives.takeNext('A').status.fileError(), FileError::NotReady);
    EXPECT_EQ(drives.currentImage('A'), "");
  }
  DisketteDrives none(DriveMap{});
  EXPECT_FALSE(none.hasDrive('A'));
  EXPECT_FALSE(none.hasDrive('G'));
  EXPECT_EQ(none.takeNext('A').status.fileError(), FileError::NotReady);
}

TEST(DisketteDrives, ReadOnlyImagesAreNotWrittenAndNothingIsWrittenWithoutADiskette) {
  TempDir dir;
  const std::string image = dir.path() + "/ro.img";
  const auto bytes = fat::mustBuild(ImageBuilder(DiskFormat::k360K));
  fat::writeFile(image, bytes);
  DisketteDrives drives(mapWithA(image));
  // No diskette has been taken yet, so the write is refused as NotReady although the file itself
  // could be written.
  EXPECT_EQ(drives.write('A', {{0, {1, 2, 3}}}).fileError(), FileError::NotReady);
  ASSERT_TRUE(drives.takeNext('A').status.isOk());
  // The mode changes after the diskette was taken, so the refusal has to come from the write, not
  // from what takeNext saw. Once the mode is restored, the same diskette takes the write without
  // another takeNext.
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
  EXPECT_EQ(drives.write('A', {{0, {1, 2, 3}}}).fileError(), FileError::WriteProtected);
  EXPECT_EQ(fat::readFile(image), bytes);
  ASSERT_EQ(::chmod(image.c_str(), 0644), 0);
  // Two pieces go in one call: offsets 0 to 2, and 368639, the last byte of an image of 720
  // sectors of 512 bytes.
  EXPECT_TRUE(drives.write('A', {{0, {1, 2, 3}}, {368640 - 1, {9}}}).isOk());
  const auto after = fat::readFile(image);
  EXPECT_EQ(after[2], 3);
  EXPECT_EQ(after.back(), 9);
  EXPECT_EQ(drives.write('A', {{368640, {1}}}).fileError(), FileError::DeviceIo);  // never past the end
  EXPECT_EQ(fat::readFile(image).size(), 368640u);
}

TEST(DisketteDrives, AFaultOnWriteIsAWriteError) {
  TempDir dir;
  const std::string image = dir.path() + "/d.img";
  const auto bytes = fat::mustBuild(ImageBuilder(DiskFormat::k360K));
  fat::writeFile(image, bytes);
  FaultyHostFiles host;
  // Writes alone fail, so takeNext still reads the diskette and the fault shows up in write.
  host.setRule([](const HostCall& call) {
    return call.op == HostOp::Write ? HostFault::fail(EIO) : HostFault::none();
  });
  DisketteDrives drives(mapWithA(image), host);
  ASSERT_TRUE(drives.takeNext('A').status.isOk());
  EXPECT_EQ(drives.write('A', {{0, {1}}}).fileError(), FileError::DeviceIo);
  EXPECT_EQ(fat::readFile(image), bytes);
}

TEST(DisketteDrives, AFailedWriteNamesTheImageAndKeepsTheErrno) {
  struct Case {
    int err;
    FileError error;
  };
  // A full disk is still a device error to the label writer, as it always was.
  for (const Case c : {Case{EIO, FileError::DeviceIo}, Case{ENOSPC, FileError::DeviceIo},
                       Case{EROFS, FileError::WriteProtected}}) {
    TempDir dir;
    const std::string image = dir.path() + "/named.img";
    fat::writeFile(image, fat::mustBuild(ImageBuilder(DiskFormat::k360K)));
    FaultyHostFiles host;
    host.setRule([&](const HostCall& call) {
      return call.op == HostOp::Write ? HostFault::fail(c.err) : HostFault::none();
    });
    DisketteDrives drives(mapWithA(image), host);
    ASSERT_TRUE(drives.takeNext('A').status.isOk());
    const Status s = drives.write('A', {{0, {1}}});
    EXPECT_EQ(s.fileError(), c.error) << c.err << ": " << s.toString();
    // EIO and ENOSPC give the same FileError, so the errno is what still tells them apart.
    EXPECT_EQ(s.errnoValue(), c.err) << s.toString();
    EXPECT_NE(s.message().find("named.img"), std::string::npos) << s.toString();
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// ImageDisk files: the stack takes them beside raw images, a malformed or
// truncated one is a drive that is not ready, and a write that must expand a
// compressed sector rewrites the file whole under the same name.
TEST(DisketteDrives, ImageDiskFilesAreDiskettesToo) {
  TempDir dir;
  const std::string stack = dir.path() + "/stack";
  std::filesystem::create_directory(stack);
  const auto raw =
      fat::mustBuild(fat::ImageBuilder(fat::DiskFormat::k360K).label("TWIN").file("A.TXT", 9, 0, 0));
  const auto imd = *fat::imageDiskTwin(raw);
  // The digits in front fix the byte order in which takeNext goes through the stack.
  fat::writeFile(stack + "/1.img", raw);
  fat::writeFile(stack + "/2.IMD", imd);
  fat::writeFile(
      stack + "/3.imd",
      std::vector<uint8_t>(imd.begin(), imd.begin() + static_cast<std::ptrdiff_t>(imd.size() / 2)));
  fat::writeFile(stack + "/4.imd", {'I', 'M', 'D', ' ', 0x1A});
  DriveMap map;
  map.paths[0] = stack;
  DisketteDrives drives(map);
  const DisketteRead first = drives.takeNext('A');
  const DisketteRead second = drives.takeNext('A');
  ASSERT_TRUE(first.status.isOk());
  ASSERT_TRUE(second.status.isOk());
  EXPECT_EQ(second.image, stack + "/2.IMD");
  EXPECT_EQ(first.volume.root, second.volume.root);
  EXPECT_EQ(first.volume.bootSector, second.volume.bootSector);

  // The root's second sector is empty and stored compressed.
  std::vector<uint8_t> entry(32, 'E');
  // A 360K diskette has a 512-byte boot sector and two FATs of 1,024 bytes, so the root starts at
  // 2560 and its second sector at 3072. The label and A.TXT take two of the first sector's 16
  // slots, which leaves the second sector all zeros.
  EXPECT_TRUE(drives.write('A', {{2560 + 512, entry}}).isOk());
  const auto after = fat::readFile(stack + "/2.IMD");
  // Compressed, the sector is a type byte and one fill byte; expanded, it is a type byte and 512
  // data bytes: 513 - 2 = 511 more.
  EXPECT_EQ(after.size(), imd.size() + 511);
  // rereadCurrent stays on 2.IMD, where takeNext would move on to 3.imd.
  const auto reread = drives.rereadCurrent('A');
  ASSERT_TRUE(reread.status.isOk());
  EXPECT_EQ(std::vector<uint8_t>(reread.volume.root.begin() + 512, reread.volume.root.begin() + 544), entry);
  std::error_code ec;
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(stack, ec)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u) << "a temporary file was left behind";

  EXPECT_EQ(drives.takeNext('A').status.code(), Status::Code::NotFat);  // truncated
  EXPECT_EQ(drives.takeNext('A').status.code(), Status::Code::NotFat);  // no track at all
}

}  // namespace
}  // namespace dk

// scan on a folder of packed images: each archive's images in member order,
// catalogued as their raw twins are; a damaged member and a bomb are
// reported and passed over; --label-from-name takes the member's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive_builder.h"
#include "cli_test_support.h"
#include "diskette/sector_image.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "teledisk_builder.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::ArchiveKind;
using fat::DiskFormat;
using fat::ImageBuilder;

std::vector<uint8_t> disk(const std::string& label, DiskFormat format, uint32_t size) {
  ImageBuilder b(format);
  if (!label.empty()) b.label(label);
  return fat::mustBuild(
      b.file("PROG.EXE", size, fat::dosDate(1989, 4, 1), fat::dosTime(8, 15)).dir("DATA", 0, 0));
}

TEST(ScanArchives, AFolderOfPackedImagesIsCataloguedAsTheImagesUnpacked) {
  TempDir dir;
  const auto one = disk("ONE", DiskFormat::k360K, 1000), two = disk("", DiskFormat::k720K, 2000),
             three = disk("THREE", DiskFormat::k1440K, 3000), four = disk("", DiskFormat::k160K, 4000),
             five = disk("FIVE", DiskFormat::k1200K, 5000), six = disk("", DiskFormat::k180K, 6000),
             seven = disk("SEVEN", DiskFormat::k320K, 7000);
  std::vector<uint8_t> damaged = one;
  const std::string mark = "A MEMBER DAMAGED IN THE ARCHIVE";
  std::copy(mark.begin(), mark.end(), damaged.begin() + 200000);
  std::vector<uint8_t> zip = fat::packArchive(
      ArchiveKind::Zip,
      {{"DISK1.IMG", one}, {"DISK0.IMG", damaged}, {"GAMES/DISK2.TD0", *fat::teleDiskTwin(two)}}, true);
  *std::search(zip.begin(), zip.end(), mark.begin(), mark.end()) ^= 1;
  fat::TeleDiskTwinOptions advanced;
  advanced.advanced = true;
  std::vector<uint8_t> bomb = one;
  bomb.resize(fat::kMaxUnpackedBytes + 1, 0xF6);

  const std::string packed = dir.path() + "/packed", loose = dir.path() + "/loose";
  fs::create_directories(packed);
  fs::create_directories(loose);
  fat::writeFile(packed + "/a-games.zip", zip);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> more = {
      {"X/Y/DEEP.CQM", fat::copyQmTwin(four)}, {"THREE.td0", *fat::teleDiskTwin(three, advanced)}};
  fat::writeFile(packed + "/b-more.7z", fat::packArchive(ArchiveKind::SevenZip, more));
  fat::writeFile(packed + "/c-bomb.img.gz", fat::packArchive(ArchiveKind::Gzip, {{"c.img", bomb}}));
  fat::writeFile(packed + "/d-old.tar",
                 fat::packArchive(ArchiveKind::Tar, {{"FIVE.IMD", *fat::imageDiskTwin(five)}}));
  fat::writeFile(packed + "/e-disk6.img.gz", fat::packArchive(ArchiveKind::Gzip, {{"disk6.img", six}}));
  fat::writeFile(packed + "/f-seven.tgz", fat::packArchive(ArchiveKind::TarGz, {{"SEVEN.IMG", seven}}));
  // The same diskettes loose, named as their members are, given in the same order.
  const std::pair<const char*, const std::vector<uint8_t>*> twins[] = {
      {"DISK1.IMG", &one}, {"DISK2.IMG", &two},  {"DEEP.IMG", &four},  {"THREE.IMG", &three},
      {"FIVE.IMG", &five}, {"EDISK6.IMG", &six}, {"SEVEN.IMG", &seven}};
  std::vector<std::string> looseArgs = {dir.path() + "/DKEEPFIL.RAW"};
  for (const auto& [name, bytes] : twins) {
    fat::writeFile(loose + "/" + name, *bytes);
    looseArgs.push_back(loose + "/" + name);
  }
  looseArgs.push_back("--label-from-name");

  CliRunner cli;
  cli.drives = DriveMap::defaults(dir.path());
  const CliRun p = cli.run("scan", {dir.path() + "/DKEEPFIL.PAK", packed, "--label-from-name"});
  EXPECT_EQ(p.status, exitcode::kFailure) << "the damaged member and the bomb fail";
  EXPECT_EQ(p.err.substr(0, p.err.find('(')),
            "dirkeep scan: " + packed + "/a-games.zip:DISK0.IMG: damaged in the archive ");
  EXPECT_NE(p.err.find("(ZIP bad CRC: "), std::string::npos) << p.err;
  EXPECT_EQ(p.err.substr(p.err.find('\n') + 1),
            "dirkeep scan: " + packed + "/c-bomb.img.gz: unpacks to more than 16 MB - not read\n");
  EXPECT_EQ(p.out,
            packed + "/a-games.zip:DISK1.IMG: ONE, 2 files, 1000 bytes\n" +  //
                packed +
                "/a-games.zip:GAMES/DISK2.TD0: DISK2, 2 files, 2000 bytes (label from the file name)\n" +
                packed + "/b-more.7z:X/Y/DEEP.CQM: DEEP, 2 files, 4000 bytes (label from the file name)\n" +
                packed + "/b-more.7z:THREE.td0: THREE, 2 files, 3000 bytes\n" +  //
                packed + "/d-old.tar:FIVE.IMD: FIVE, 2 files, 5000 bytes\n" +    //
                packed + "/e-disk6.img.gz: EDISK6, 2 files, 6000 bytes (label from the file name)\n" +
                packed + "/f-seven.tgz:SEVEN.IMG: SEVEN, 2 files, 7000 bytes\n" +
                "Catalogued 7 diskettes (21 entries); 2 failed.\n" + dir.path() +
                "/DKEEPFIL.PAK holds 7 diskettes, 14 files, 21 entries.\n");

  const CliRun l = cli.run("scan", looseArgs);
  EXPECT_EQ(l.status, exitcode::kOk) << l.err;
  EXPECT_EQ(slurp(dir.path() + "/DKEEPFIL.PAK"), slurp(dir.path() + "/DKEEPFIL.RAW"));
}

// A folder's file named like an image is looked into only when it is read:
// one that holds an archive still gives its images, in member order, and
// one that holds an archive without images is reported; verify reads the same.
TEST(ScanArchives, AnArchiveNamedLikeAnImageInAFolderIsReadAsTheArchive) {
  TempDir dir;
  const std::string pile = dir.path() + "/pile";
  fs::create_directories(pile);
  fat::writeFile(pile + "/a.img", disk("ONE", DiskFormat::k360K, 1000));
  fat::writeFile(pile + "/b.img",
                 fat::packArchive(ArchiveKind::Zip, {{"TWO.IMG", disk("TWO", DiskFormat::k720K, 2000)},
                                                     {"THREE.IMG", disk("THREE", DiskFormat::k360K, 3000)}}));
  fat::writeFile(pile + "/c.ima", fat::packArchive(ArchiveKind::Zip, {{"README.TXT", {'h', 'i'}}}));
  fat::writeFile(pile + "/d.img", disk("FOUR", DiskFormat::k360K, 4000));

  CliRunner cli;
  cli.drives = DriveMap::defaults(dir.path());
  const std::string catalog = dir.path() + "/DKEEPFIL.ARC";
  const CliRun s = cli.run("scan", {catalog, pile});
  EXPECT_EQ(s.status, exitcode::kFailure);
  EXPECT_EQ(s.err, "dirkeep scan: " + pile + "/c.ima: no diskette images in this archive\n");
  EXPECT_EQ(s.out, pile + "/a.img: ONE, 2 files, 1000 bytes\n" +                  //
                       pile + "/b.img:TWO.IMG: TWO, 2 files, 2000 bytes\n" +      //
                       pile + "/b.img:THREE.IMG: THREE, 2 files, 3000 bytes\n" +  //
                       pile + "/d.img: FOUR, 2 files, 4000 bytes\n" +
                       "Catalogued 4 diskettes (12 entries); 1 failed.\n" + catalog +
                       " holds 4 diskettes, 8 files, 12 entries.\n");

  const CliRun v = cli.run("verify", {catalog, pile});
  EXPECT_EQ(v.err, "dirkeep verify: " + pile + "/c.ima: no diskette images in this archive\n");
  for (const char* shown : {"/a.img: ONE", "/b.img:THREE.IMG: THREE", "/b.img:TWO.IMG: TWO", "/d.img: FOUR"})
    EXPECT_NE(v.out.find(pile + shown + ", "), std::string::npos) << shown << " in\n" << v.out;
}

}  // namespace
}  // namespace dk

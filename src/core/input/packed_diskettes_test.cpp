// TeleDisk, CopyQM and packed diskettes in the drives: a folder mixes them
// with loose images, an archive gives its images one per read in member
// order, the title names the archive and the member, a bomb is a drive that
// is not ready, and a label is never written into any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive_builder.h"
#include "diskette/root_directory.h"
#include "diskette/sector_image.h"
#include "faulty_host_files.h"
#include "fixture_support.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "image_disk_builder.h"
#include "input/directory_scan.h"
#include "input/volume_label_writer.h"
#include "teledisk_builder.h"
#include "test_support.h"

namespace dk {
namespace {

using fat::ArchiveKind;
using fat::DiskFormat;
using fat::ImageBuilder;

std::vector<uint8_t> disk(const std::string& label, DiskFormat format = DiskFormat::k360K) {
  return fat::mustBuild(ImageBuilder(format).label(label).file("A.TXT", 100, fat::dosDate(1988, 8, 8), 0));
}

// The label of a diskette read.
std::string labelOf(const DisketteRead& r) {
  for (const fat::DirEntry& e : fat::rootEntries(r.volume.root))
    if (e.kind == fat::SlotKind::Label) return std::string(e.name.begin(), e.name.end());
  return "";
}

// What the next `n` reads of drive A take: "name:LABEL", or "-" for not ready.
std::vector<std::string> takes(DisketteDrives& drives, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    const DisketteRead r = drives.takeNext('A');
    out.push_back(!r.status.isOk() ? "-" : disketteName(r.image, r.member) + " " + labelOf(r));
  }
  return out;
}

DriveMap driveA(const std::string& path) {
  DriveMap m;
  m.paths[0] = path;
  return m;
}

TEST(PackedDiskettes, AFolderMixesArchivesWithLooseImagesInNameOrder) {
  TempDir dir;
  const std::string pile = dir.path() + "/pile";
  std::filesystem::create_directories(pile);
  fat::writeFile(pile + "/a.img", disk("LOOSE A"));
  fat::writeFile(pile + "/b.zip", fat::packArchive(ArchiveKind::Zip, {{"Y.IMG", disk("ZIP Y")},
                                                                      {"README.TXT", {'r'}},
                                                                      {"SUB/X.IMG", disk("ZIP SUB X")}}));
  fat::writeFile(pile + "/c.img.gz", fat::packArchive(ArchiveKind::Gzip, {{"c.img", disk("GZ C")}}));
  fat::writeFile(pile + "/d.zip", fat::packArchive(ArchiveKind::Zip, {{"NOTES.TXT", {'n'}}}));
  fat::writeFile(pile + "/e.td0", *fat::teleDiskTwin(disk("TELE E")));
  fat::writeFile(pile + "/f.CQM", fat::copyQmTwin(disk("QM F")));
  fat::writeFile(pile + "/g.7z",
                 fat::packArchive(ArchiveKind::SevenZip, {{"1.TD0", *fat::teleDiskTwin(disk("7Z ONE"))}}));
  DisketteDrives drives(driveA(pile));
  EXPECT_EQ(takes(drives, 9), (std::vector<std::string>{"a.img LOOSE A    ", "b.zip:Y.IMG ZIP Y      ",
                                                        "b.zip:SUB/X.IMG ZIP SUB X  ", "c.img.gz GZ C       ",
                                                        "e.td0 TELE E     ", "f.CQM QM F       ",
                                                        "g.7z:1.TD0 7Z ONE     ", "-", "a.img LOOSE A    "}));
}

TEST(PackedDiskettes, AnArchiveAsADriveIsAPileOfItsImages) {
  TempDir dir;
  const std::string zip = dir.path() + "/games.zip";
  fat::writeFile(
      zip, fat::packArchive(ArchiveKind::Zip, {{"DISK2.IMG", disk("TWO")}, {"DISK1.IMG", disk("ONE")}}));
  DisketteDrives drives(driveA(zip));
  EXPECT_EQ(takes(drives, 4),
            (std::vector<std::string>{"games.zip:DISK2.IMG TWO        ", "games.zip:DISK1.IMG ONE        ",
                                      "-", "games.zip:DISK2.IMG TWO        "}));
  // A .gz holds one image, read every time as an image file is.
  const std::string gz = dir.path() + "/one.img.gz";
  fat::writeFile(gz, fat::packArchive(ArchiveKind::Gzip, {{"one.img", disk("GZ")}}));
  DisketteDrives single(driveA(gz));
  EXPECT_EQ(takes(single, 2), (std::vector<std::string>{"one.img.gz GZ         ", "one.img.gz GZ         "}));
}

// A solid archive as a drive is opened once for the whole pile: each read
// takes the next member from where the last one ended.
TEST(PackedDiskettes, AnArchiveIsOpenedOnceForItsWholePile) {
  TempDir dir;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) {
    const std::string label = "DISK" + std::to_string(i);
    members.emplace_back(label + ".IMG", disk(label));
    std::string line = "pile.7z:" + label;
    line += ".IMG " + label;
    line += std::string(11 - label.size(), ' ');
    expected.push_back(line);
  }
  fat::writeFile(dir.path() + "/pile.7z", fat::packArchive(ArchiveKind::SevenZip, members));
  FaultyHostFiles host;
  DisketteDrives drives(driveA(dir.path() + "/pile.7z"), host);
  EXPECT_EQ(takes(drives, 30), expected);
  EXPECT_EQ(host.count(HostOp::Open), 1);
  EXPECT_EQ(takes(drives, 2), (std::vector<std::string>{"-", expected[0]})) << "then the pile starts again";
}

// An archive replaced while the drive takes from it is opened again, and the
// drive goes on from as many diskettes in as it had got to.
TEST(PackedDiskettes, AnArchiveReplacedInThePileIsReadOnFromWhereTheDriveWas) {
  TempDir dir;
  const std::string zip = dir.path() + "/games.zip";
  fat::writeFile(zip, fat::packArchive(ArchiveKind::Zip, {{"A.IMG", disk("A")}, {"B.IMG", disk("B")}}));
  DisketteDrives drives(driveA(zip));
  EXPECT_EQ(takes(drives, 1), std::vector<std::string>{"games.zip:A.IMG A          "});
  fat::writeFile(zip, fat::packArchive(ArchiveKind::Zip, {{"A.IMG", disk("A")},
                                                          {"NEW.IMG", disk("NEW")},
                                                          {"B.IMG", disk("B")},
                                                          {"MORE.IMG", disk("MORE")}}));
  EXPECT_EQ(takes(drives, 4),
            (std::vector<std::string>{"games.zip:NEW.IMG NEW        ", "games.zip:B.IMG B          ",
                                      "games.zip:MORE.IMG MORE       ", "-"}));
}

// A damaged member, or a link named as an image, is a drive not ready with
// its reason, and the next read takes the member after it.
TEST(PackedDiskettes, AMemberThatCannotBeReadIsPassedOverAfterOneNotReady) {
  TempDir dir;
  const std::string pile = dir.path() + "/pile";
  std::filesystem::create_directories(pile);
  std::vector<uint8_t> zip = fat::packArchive(
      ArchiveKind::Zip, {{"1.IMG", disk("ONE")}, {"2.IMG", disk("TWO")}, {"3.IMG", disk("THREE")}}, true);
  const std::string mark = "TWO        ";
  std::search(zip.begin(), zip.end(), mark.begin(), mark.end())[0] ^= 1;  // 2.IMG's CRC no longer matches
  fat::writeFile(pile + "/a.zip", zip);
  fat::writeFile(pile + "/b.tar", fat::packTar({{"4.IMG", disk("FOUR")}},
                                               {{"5.IMG", fat::SpecialMember::Kind::SymbolicLink}}));
  DisketteDrives drives(driveA(pile));
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    const DisketteRead r = drives.takeNext('A');
    const std::string& why = r.status.message();
    seen.push_back(r.status.isOk() ? disketteName(r.image, r.member)
                                   : why.substr(std::min(why.size(), pile.size() + 1)));
  }
  EXPECT_EQ(seen[0], "a.zip:1.IMG");
  EXPECT_EQ(seen[1].substr(0, 28), "a.zip:2.IMG: ZIP bad CRC: 0x");
  EXPECT_EQ(seen[2], "a.zip:3.IMG");
  EXPECT_EQ(seen[3], "b.tar:4.IMG");
  EXPECT_EQ(seen[4], "b.tar:5.IMG: a symbolic link, not a diskette image - skipped");
  EXPECT_EQ(seen[5], "") << "the pile is used up";
}

TEST(PackedDiskettes, TheTitleNamesArchiveAndMemberAndWhyNothingIsWritten) {
  TempDir dir;
  std::vector<uint8_t> bomb = disk("BOMB");
  bomb.resize(fat::kMaxUnpackedBytes + 512, 0);
  fat::writeFile(dir.path() + "/games.zip",
                 fat::packArchive(ArchiveKind::Zip, {{"DISKS/DISK2.IMG", disk("TWO")}}));
  fat::writeFile(dir.path() + "/bomb.img.gz", fat::packArchive(ArchiveKind::Gzip, {{"b.img", bomb}}));
  fat::writeFile(dir.path() + "/plain.img", disk("PLAIN"));
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"games.zip", "DIRKEEP - drive A: games.zip:DISKS/DISK2.IMG (read only)"},
      {"bomb.img.gz", "DIRKEEP - drive A: bomb.img.gz (unpacks past 16 MB: not read)"},
      {"plain.img", "DIRKEEP - drive A: plain.img"},
  };
  for (const auto& c : cases) {
    fat::DisketteMachine m(dir.path() + "/" + c.path);
    const auto error = errorRaisedBy([&] { scanDirectory(m.p, "A:*.*"); });
    EXPECT_EQ(m.fake.title, c.title);
    EXPECT_EQ(error.has_value(), std::string(c.path) == "bomb.img.gz") << c.path;
    if (error) {
      EXPECT_EQ(error->code, errcode::kDiskNotReady);
    }
  }
}

// A member's name is outside input: it is shown with its control bytes as
// "?", and never becomes a path on the host.
TEST(PackedDiskettes, AMemberNameNeverReachesTheHost) {
  TempDir dir;
  const std::string zip = dir.path() + "/evil.zip";
  fat::writeFile(zip, fat::packArchive(ArchiveKind::Zip, {{"../../\x1b]0;owned\x07.IMG", disk("EVIL")}}));
  fat::DisketteMachine m(zip);
  ASSERT_FALSE(errorRaisedBy([&] { scanDirectory(m.p, "A:*.*"); }));
  EXPECT_EQ(m.fake.title, "DIRKEEP - drive A: evil.zip:../../?]0;owned?.IMG (read only)");
  EXPECT_EQ(m.drives.currentMember('A'), "../../\x1b]0;owned\x07.IMG");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, std::vector<std::string>{"evil.zip"}) << "nothing unpacked onto the host";
}

TEST(PackedDiskettes, ALabelIsRefusedAsOnAWriteProtectedDiskette) {
  TempDir dir;
  const std::vector<uint8_t> raw = fat::mustBuild(ImageBuilder(DiskFormat::k720K).file("A.TXT", 1, 0, 0));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a.td0", *fat::teleDiskTwin(raw)},
      {"b.cqm", fat::copyQmTwin(raw)},
      {"c.zip", fat::packArchive(ArchiveKind::Zip, {{"C.IMG", raw}})},
      {"d.img.gz", fat::packArchive(ArchiveKind::Gzip, {{"d.img", raw}})},
      {"e.tar", fat::packArchive(ArchiveKind::Tar, {{"E.IMD", *fat::imageDiskTwin(raw)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name;
    fat::writeFile(path, c.bytes);
    fat::DisketteMachine m(path);
    ASSERT_FALSE(errorRaisedBy([&] { scanDirectory(m.p, "A:*.*"); }));
    const auto error = errorRaisedBy([&] { writeVolumeLabel(m.p, 'A', "NEW LABEL"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, errcode::kWriteProtected);
    EXPECT_EQ(error->place, place::kLabelWrite);
    EXPECT_TRUE(fat::readFile(path) == c.bytes) << "the file changed";
  }
}

}  // namespace
}  // namespace dk

#include "input/directory_scan.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "catalog/catalog_record.h"
#include "faulty_host_files.h"
#include "fixture_support.h"
#include "frame/control.h"
#include "frame/error_codes.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::dosDate;
using fat::dosTime;
using fat::ImageBuilder;
using fat::attr::kArchive;
using fat::attr::kDirectory;
using fat::attr::kHidden;
using fat::attr::kReadOnly;
using fat::attr::kSystem;

// The file specification as the read-directories command builds it.
std::string specFor(char drive = 'A') {
  std::string spec = std::string(1, drive) + ":*.*" + '\0';
  spec.resize(40, ' ');
  return spec;
}

std::vector<std::string> names(const DirectoryScan& s) {
  std::vector<std::string> out;
  for (const ListedEntry& e : s.listing.entries) out.push_back(e.name);
  return out;
}

size_t count(const DirectoryScan& s) { return s.listing.entries.size(); }

// Scans `image` as the diskette in drive A of a fresh machine.
DirectoryScan scanImage(const std::vector<uint8_t>& image, int osVersion = 3) {
  fat::DisketteMachine m;
  fat::writeFile(m.imageA(), image);
  m.fake.osVersion = osVersion;
  return scanDirectory(m.p, specFor());
}

const uint16_t kDate = dosDate(1985, 3, 7);
const uint16_t kTime = dosTime(13, 5, 20);

ImageBuilder mixedDiskette() {
  return ImageBuilder(DiskFormat::k360K)
      .file("IO.SYS", 22100, kDate, kTime, kHidden | kSystem | kReadOnly)
      .file("COMMAND.COM", 23210, kDate, kTime, kArchive)
      .file("HIDDEN.DAT", 10, kDate, kTime, kHidden)
      .file("SYSTEM.DAT", 10, kDate, kTime, kSystem)
      .label("WORK DISK", kDate, kTime)
      .file("README.TXT", 512, dosDate(1984, 12, 24), dosTime(9, 0), kReadOnly)
      .file("ABCDEFGH", 1, 0, 0, 0)
      .deleted("OLDFILE.BAK", 4000)
      .dir("GAMES", kDate, kTime)
      .dir("OLD.V1", kDate, kTime, kDirectory | kArchive)
      .longName("Letter to the bank.doc")
      .file("LETTER~1.DOC", 70000, dosDate(2000, 10, 1), dosTime(0, 1))
      .file("READ", 0, 0, 0, kArchive);
}

TEST(DirectoryScan, ListsFilesAndSubdirectoriesInDirectoryOrder) {
  const DirectoryScan s = scanImage(fat::mustBuild(mixedDiskette()));
  const std::vector<std::string> want = {"COMMAND .COM", "README  .TXT", "ABCDEFGH.   ", "GAMES   ....",
                                         "OLD     ....", "LETTER~1.DOC", "READ    .   "};
  EXPECT_EQ(names(s), want);
  EXPECT_EQ(s.diskLabel, "WORK DISK   ");
  // Sizes whole (32 bits); date and time words unchanged.
  EXPECT_EQ(s.listing.entries[0].size, 23210u);
  EXPECT_EQ(s.listing.entries[5].size, 70000u);
  EXPECT_EQ(s.listing.entries[0].date, kDate);
  EXPECT_EQ(s.listing.entries[0].time, kTime);
  EXPECT_EQ(s.listing.entries[1].date, dosDate(1984, 12, 24));
  EXPECT_EQ(s.listing.entries[5].time, dosTime(0, 1));
}

TEST(DirectoryScan, BeforeVersion2ListsNormalFilesOnlyAndLooksForTheLabelOnlyWhenThereAreNone) {
  const DirectoryScan s = scanImage(fat::mustBuild(mixedDiskette()), 1);
  const std::vector<std::string> want = {"COMMAND .COM", "README  .TXT", "ABCDEFGH.   ", "LETTER~1.DOC",
                                         "READ    .   "};
  EXPECT_EQ(names(s), want);
  EXPECT_EQ(s.diskLabel, "*" + std::string(11, ' '));

  const auto labelOnly = fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                                            .label("ARCHIVE")
                                            .dir("GAMES", kDate, kTime)
                                            .file("H.DAT", 1, 0, 0, kHidden));
  const DirectoryScan v1 = scanImage(labelOnly, 1);
  EXPECT_EQ(count(v1), 0u);
  EXPECT_EQ(v1.diskLabel, "ARCHIVE     ");
  const DirectoryScan v3 = scanImage(labelOnly, 3);
  EXPECT_EQ(names(v3), std::vector<std::string>{"GAMES   ...."});
  EXPECT_EQ(v3.diskLabel, "ARCHIVE     ");
}

TEST(DirectoryScan, ALabelOnlyDisketteHasNoEntriesButItsLabel) {
  const DirectoryScan s = scanImage(fat::mustBuild(ImageBuilder(DiskFormat::k1440K).label("EMPTY")));
  EXPECT_EQ(count(s), 0u);
  EXPECT_EQ(s.diskLabel, "EMPTY       ");
  const DirectoryScan blank = scanImage(fat::mustBuild(ImageBuilder(DiskFormat::k1440K)));
  EXPECT_EQ(count(blank), 0u);
  EXPECT_EQ(blank.diskLabel, "*" + std::string(11, ' '));
}

TEST(DirectoryScan, CurrentAndParentEntriesHaveABlankNamePart) {
  std::array<uint8_t, 32> dot{}, dotdot{};
  std::memset(dot.data(), ' ', 11);
  std::memset(dotdot.data(), ' ', 11);
  dot[0] = '.';
  dotdot[0] = dotdot[1] = '.';
  dot[11] = dotdot[11] = kDirectory;
  const DirectoryScan s = scanImage(
      fat::mustBuild(ImageBuilder(DiskFormat::k360K).rawEntry(dot).rawEntry(dotdot).file("X.COM", 5, 0, 0)));
  EXPECT_EQ(names(s), (std::vector<std::string>{"        ....", "        ....", "X       .COM"}));
}

TEST(DirectoryScan, AFullRootDirectoryGivesAllItsEntries) {
  ImageBuilder b(DiskFormat::k360K);
  for (int i = 0; i < 112; ++i) b.file("FILE" + std::to_string(i) + ".TXT", static_cast<uint32_t>(i), 0, 0);
  const DirectoryScan s = scanImage(fat::mustBuild(b));
  ASSERT_EQ(count(s), 112u);
  EXPECT_EQ(s.listing.entries[111].name, "FILE111 .TXT");
  EXPECT_EQ(s.listing.entries[111].size, 111u);
}

TEST(DirectoryScan, ALargerRootDirectoryIsReadWhole) {
  ImageBuilder b = ImageBuilder::fat16(32768, 4, 512);
  for (int i = 0; i < 300; ++i)
    b.file("F" + std::to_string(i) + ".DAT", i == 299 ? 70000 : 100, kDate, kTime);
  b.label("BIGVOLUME");
  const DirectoryScan s = scanImage(fat::mustBuild(b));
  ASSERT_EQ(count(s), 300u);
  EXPECT_EQ(s.listing.entries[299].name, "F299    .DAT");
  EXPECT_EQ(s.listing.entries[299].size, 70000u);
  EXPECT_EQ(s.listing.entries[299].date, kDate);
  EXPECT_EQ(s.diskLabel, "BIGVOLUME   ");
}

TEST(DirectoryScan, ReadsDos1Diskettes) {
  const DirectoryScan s = scanImage(fat::mustBuild(ImageBuilder(DiskFormat::k160K)
                                                       .withoutParameterBlock()
                                                       .file("BASIC.COM", 16256, dosDate(1981, 8, 4), 0)
                                                       .file("GAME.BAS", 900, 0, 0)),
                                    1);
  EXPECT_EQ(names(s), (std::vector<std::string>{"BASIC   .COM", "GAME    .BAS"}));
  EXPECT_EQ(s.listing.entries[0].date, dosDate(1981, 8, 4));
}

TEST(DirectoryScan, AnInvalidDriveGivesNoEntriesAndNoLabel) {
  for (const std::string spec : {"G:*.*", "1:*.*", "*.*", "", "C:*.*"}) {
    SCOPED_TRACE(spec);
    fat::DisketteMachine m;
    fat::writeFile(m.imageA(),
                   fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("X").file("A.B", 1, 0, 0)));
    const DirectoryScan s = scanDirectory(m.p, spec);
    EXPECT_EQ(count(s), 0u);
    EXPECT_EQ(s.diskLabel, "*" + std::string(11, ' '));
  }
}

TEST(DirectoryScan, LeadingSeparatorsAndALowerCaseLetterNameTheDrive) {
  fat::DisketteMachine m;
  fat::writeFile(m.imageA(), fat::mustBuild(ImageBuilder(DiskFormat::k360K).file("A.B", 1, 0, 0)));
  const DirectoryScan s = scanDirectory(m.p, "  a:*.*");
  EXPECT_EQ(count(s), 1u);
}

int scanErrorCode(fat::DisketteMachine& m) {
  try {
    scanDirectory(m.p, specFor());
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.place, place::kDirectoryScan);
    return e.code;
  }
  return 0;
}

TEST(DirectoryScan, ADriveThatIsNotReadyRaisesTheDiskError) {
  {
    fat::DisketteMachine missing;  // no a.img
    EXPECT_EQ(scanErrorCode(missing), errcode::kDiskNotReady);
  }
  {
    fat::DisketteMachine notFat;
    fat::writeFile(notFat.imageA(), std::vector<uint8_t>(368640, 0xF6));
    EXPECT_EQ(scanErrorCode(notFat), errcode::kDiskNotReady);
  }
  {
    fat::DisketteMachine emptyStack("stack");
    std::filesystem::create_directory(emptyStack.dir.path() + "/stack");
    EXPECT_EQ(scanErrorCode(emptyStack), errcode::kDiskNotReady);
    EXPECT_EQ(emptyStack.fake.title, "DIRKEEP - drive A: no diskette");
  }
  {
    // A folder of images that cannot be read: not ready, and the title says why.
    fat::DisketteMachine unreadable("stack", [](const HostCall& call) {
      return call.op == HostOp::List ? HostFault::fail(EACCES) : HostFault::none();
    });
    std::filesystem::create_directory(unreadable.dir.path() + "/stack");
    fat::writeFile(unreadable.dir.path() + "/stack/1.img", fat::mustBuild(ImageBuilder(DiskFormat::k360K)));
    EXPECT_EQ(scanErrorCode(unreadable), errcode::kDiskNotReady);
    EXPECT_EQ(unreadable.fake.title, "DIRKEEP - drive A: not ready: cannot read the folder " +
                                         unreadable.dir.path() + "/stack (Permission denied)");
  }
  {
    fat::DisketteMachine failing("", [](const HostCall& call) {
      return call.op == HostOp::Read && call.offset > 0 ? HostFault::fail(EIO) : HostFault::none();
    });
    fat::writeFile(failing.imageA(), fat::mustBuild(ImageBuilder(DiskFormat::k360K).file("A.B", 1, 0, 0)));
    EXPECT_EQ(scanErrorCode(failing), errcode::kDeviceIo);
  }
}

TEST(DirectoryScan, AFolderIsAStackTakenInNameOrderAndTheTitleSaysWhichImage) {
  fat::DisketteMachine m("stack");
  const std::string stack = m.dir.path() + "/stack";
  std::filesystem::create_directory(stack);
  fat::writeFile(stack + "/02-second.img",
                 fat::mustBuild(ImageBuilder(DiskFormat::k360K).file("TWO.TXT", 2, 0, 0)));
  fat::writeFile(stack + "/01-first.IMA",
                 fat::mustBuild(ImageBuilder(DiskFormat::k360K).file("ONE.TXT", 1, 0, 0)));
  fat::writeFile(stack + "/notes.txt", {'h', 'i'});
  auto next = [&] {
    const DirectoryScan s = scanDirectory(m.p, specFor());
    return s.listing.entries.at(0).name + " " + m.fake.title;
  };
  EXPECT_EQ(next(), "ONE     .TXT DIRKEEP - drive A: 01-first.IMA");
  EXPECT_EQ(next(), "TWO     .TXT DIRKEEP - drive A: 02-second.img");
  EXPECT_EQ(scanErrorCode(m), errcode::kDiskNotReady);  // the pile is used up
  EXPECT_EQ(next(), "ONE     .TXT DIRKEEP - drive A: 01-first.IMA");
}

TEST(DirectoryScan, A360KDisketteWithABrokenParameterBlockIsReadByItsMediaByte) {
  auto image = fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("OLDBOOT").file("WS.COM", 20000, 0, 0));
  fat::put16(&image[11], 0);  // bytes per sector 0
  const DirectoryScan s = scanImage(image);
  EXPECT_EQ(names(s), std::vector<std::string>{"WS      .COM"});
  EXPECT_EQ(s.diskLabel, "OLDBOOT     ");
}

// One bad byte pattern, applied to a good 360K image.
struct Mutation {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  std::vector<std::string> listing;  // empty: the drive is not ready
  std::string label = "";            // the diskLabel expected with a listing
};

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { fat::put16(&b[at], v); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { fat::put32(&b[at], v); }

// A 1.44M base: its media byte F0 names no DOS 1.x format, so a broken
// parameter block cannot fall back on one.
TEST(DirectoryScan, BadImagesAreNotReadyOrListWhatIsReallyThere) {
  const std::vector<std::string> good = {"COMMAND .COM", "WS      .COM", "DBASE   .EXE"};
  const std::string goodLabel = "GOODDISK    ";
  const size_t root = size_t{19} * 512;
  auto slot = [&](int i) { return root + 32 * static_cast<size_t>(i); };
  const std::vector<Mutation> table = {
      {"bytes per sector 0", [](auto& b) { put16(b, 11, 0); }, {}},
      {"bytes per sector 300", [](auto& b) { put16(b, 11, 300); }, {}},
      {"bytes per sector 64", [](auto& b) { put16(b, 11, 64); }, {}},
      {"bytes per sector 1024", [](auto& b) { put16(b, 11, 1024); }, {}},
      {"sectors per cluster 0", [](auto& b) { b[13] = 0; }, {}},
      {"sectors per cluster 3", [](auto& b) { b[13] = 3; }, {}},
      {"reserved sectors 0", [](auto& b) { put16(b, 14, 0); }, {}},
      {"reserved sectors huge", [](auto& b) { put16(b, 14, 0xFFFF); }, {}},
      {"no FATs", [](auto& b) { b[16] = 0; }, {}},
      {"200 FATs", [](auto& b) { b[16] = 200; }, {}},
      {"sectors per FAT 0", [](auto& b) { put16(b, 22, 0); }, {}},
      {"root entries 0", [](auto& b) { put16(b, 17, 0); }, {}},
      {"root entries huge", [](auto& b) { put16(b, 17, 0xFFFF); }, {}},
      {"root past the total", [](auto& b) { put16(b, 17, 60000); }, {}},
      {"both totals 0",
       [](auto& b) {
         put16(b, 19, 0);
         put32(b, 32, 0);
       },
       {}},
      {"total larger than the image", [](auto& b) { put16(b, 19, 5760); }, {}},
      {"32-bit total instead",
       [](auto& b) {
         put16(b, 19, 0);
         put32(b, 32, 2880);
       },
       good, goodLabel},
      {"32-bit total too large",
       [](auto& b) {
         put16(b, 19, 0);
         put32(b, 32, 0xFFFFFFFF);
       },
       {}},
      {"truncated to 3000 bytes", [](auto& b) { b.resize(3000); }, {}},
      {"truncated to 100 bytes", [](auto& b) { b.resize(100); }, {}},
      {"truncated to nothing", [](auto& b) { b.clear(); }, {}},
      {"truncated in the data area", [](auto& b) { b.resize(1000000); }, {}},
      {"media byte 0x12", [](auto& b) { b[21] = 0x12; }, {}},
      {"no jump", [](auto& b) { b[0] = 0; }, {}},
      {"jump E9", [](auto& b) { b[0] = 0xE9; }, good, goodLabel},
      {"FAT too small for its clusters", [](auto& b) { put16(b, 22, 1); }, {}},
      {"not FAT: text", [](auto& b) { std::fill(b.begin(), b.end(), 'x'); }, {}},
      {"partitioned image",
       [](auto& b) {
         std::vector<uint8_t> disk(size_t{63} * 512, 0);
         disk[0] = 0xFA, disk[0x1BE] = 0x80, disk[0x1C2] = 0x01, disk[0x1FE] = 0x55, disk[0x1FF] = 0xAA;
         put32(disk, 0x1C6, 63);
         put32(disk, 0x1CA, 2880);
         b.insert(b.begin(), disk.begin(), disk.end());
       },
       {}},
      {"two label entries", [&](auto& b) { std::memcpy(&b[slot(4)], "SECOND     \x08", 12); }, good,
       goodLabel},
      {"label with the archive bit", [&](auto& b) { b[slot(0) + 11] = 0x28; }, good, goodLabel},
      {"label in a later root sector",
       [&](auto& b) {
         std::memcpy(&b[slot(20)], &b[slot(0)], 32);
         b[slot(0)] = 0xE5;
         b[slot(4)] = 'Z';  // slots up to 20 in use
         b[slot(4) + 11] = 0x02;
         for (int i = 5; i < 20; ++i) b[slot(i)] = 0xE5;
       },
       good, goodLabel},
      {"label after the end marker",
       [&](auto& b) {
         b[slot(0)] = 0xE5;
         std::memcpy(&b[slot(5)], "LATELABEL  \x08", 12);
       },
       good, "*" + std::string(11, ' ')},
      {"control bytes in a name",
       [&](auto& b) {
         b[slot(1)] = 0x01;
         b[slot(1) + 1] = 0x1B;
       },
       {"\x01\x1BMMAND .COM", "WS      .COM", "DBASE   .EXE"},
       goodLabel},
      {"0x05 stands for 0xE5",
       [&](auto& b) { b[slot(2)] = 0x05; },
       {"COMMAND .COM", "\xE5S      .COM", "DBASE   .EXE"},
       goodLabel},
      {"high bytes",
       [&](auto& b) {
         b[slot(3) + 1] = 0x81;
         b[slot(3) + 8] = 0xFF;
       },
       {"COMMAND .COM", "WS      .COM",
        "D\x81"
        "ASE   .\xFFXE"},
       goodLabel},
      {"NUL ends a name",
       [&](auto& b) { b[slot(3) + 2] = 0; },
       {"COMMAND .COM", "WS      .COM", "DB      .   "},
       goodLabel},
      {"label name with 0x05", [&](auto& b) { b[slot(0)] = 0x05; }, good, "\xE5OODDISK    "},
      {"attribute bits 0x40 and 0x80", [&](auto& b) { b[slot(2) + 11] = 0xC0; }, good, goodLabel},
      {"long-name pattern with archive bit",
       [&](auto& b) { b[slot(2) + 11] = 0x2F; },
       {"COMMAND .COM", "DBASE   .EXE"},
       goodLabel},
  };
  const auto base = fat::mustBuild(ImageBuilder(DiskFormat::k1440K)
                                       .label("GOODDISK")
                                       .file("COMMAND.COM", 23210, kDate, kTime)
                                       .file("WS.COM", 20000, kDate, kTime)
                                       .file("DBASE.EXE", 70000, kDate, kTime));
  for (const Mutation& c : table) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = base;
    c.apply(image);
    fat::DisketteMachine m;
    fat::writeFile(m.imageA(), image);
    DirectoryScan s;
    try {
      s = scanDirectory(m.p, specFor());
    } catch (const ProgramError& e) {
      EXPECT_TRUE(c.listing.empty()) << "not ready, code " << e.code;
      EXPECT_EQ(e.code, errcode::kDiskNotReady);
      continue;
    }
    EXPECT_EQ(names(s), c.listing);
    EXPECT_EQ(s.diskLabel, c.label);
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

TEST(DirectoryScan, RootFullMeansNoSlotCanTakeALabel) {
  auto files = [](ImageBuilder b, int n) {
    for (int i = 0; i < n; ++i) b.file("F" + std::to_string(i) + ".DAT", 1, kDate, kTime);
    return b;
  };
  const struct {
    const char* what;
    ImageBuilder diskette;
    bool full;
  } cases[] = {
      {"112 files in a 360K root", files(ImageBuilder(DiskFormat::k360K), 112), true},
      {"111 files and a label", files(ImageBuilder(DiskFormat::k360K), 111).label("FULL"), false},
      {"111 files after a deleted entry", files(ImageBuilder(DiskFormat::k360K).deleted("OLD.TXT"), 111),
       false},
      {"111 files: the end marker's slot is free", files(ImageBuilder(DiskFormat::k360K), 111), false},
      {"150 files in a 1.44M root", files(ImageBuilder(DiskFormat::k1440K), 150), false},
      {"an empty diskette", ImageBuilder(DiskFormat::k360K), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanImage(fat::mustBuild(c.diskette)).listing.rootFull, c.full) << c.what;
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// A root entry named with leading blanks ("    DISK") would read as the
// volume-label marker; it is listed with a "?" in its first place instead.
TEST(DirectoryScan, AnEntryNamedLikeTheVolumeLabelMarkerCannotForgeALabelRecord) {
  std::array<uint8_t, 32> forged{};
  std::memcpy(forged.data(), "    DISK   ", 11);
  forged[28] = 7;  // seven bytes
  for (int os : {1, 3}) {
    const DirectoryScan s = scanImage(
        fat::mustBuild(ImageBuilder(DiskFormat::k360K).rawEntry(forged).file("X.COM", 5, 0, 0)), os);
    ASSERT_EQ(count(s), 2u) << "os " << os;
    EXPECT_EQ(s.listing.entries[0].name, "?   DISK.   ") << "os " << os;
    const std::string name = s.listing.entries[0].name;
    const CatalogRecord r = fileRecord(name.substr(0, 8), name.substr(9, 3), 7, 0, 0, "LABEL");
    EXPECT_FALSE(r.isVolumeLabelRecord()) << "os " << os;
  }
  // Whoever builds a file record, a blank first character never stays.
  EXPECT_FALSE(fileRecord("    DISK", "", 0, 0, 0, "X").isVolumeLabelRecord());
  EXPECT_EQ(fileRecord("", "...", 0, 0, 0, "X").text(field::entryName), "        ...");
}

}  // namespace
}  // namespace dk
